#include "net/server/rooms.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/beast/core.hpp>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "net/server/room_directory.h"
#include "net/server/session.h"

namespace net::server {

namespace asio = boost::asio;
namespace beast = boost::beast;

namespace {

constexpr std::size_t kMaxRooms = 1000;

std::string UtcStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &utc);
    return text;
}

}  // namespace

Room::Room(ServerState& shared, int fd)
    : state(shared), pipe(shared.ioc, fd), emptyTimer(shared.ioc) {}

void Room::Read() {
    asio::async_read_until(
        pipe, incoming, '\n', [self = shared_from_this()](beast::error_code error, std::size_t n) {
            if (error) return self->Finished();
            std::string line(n - 1, '\0');
            self->incoming.sgetn(line.data(), static_cast<std::streamsize>(n - 1));
            self->incoming.consume(1);
            self->OnLine(line);
            self->Read();
        });
}

void Room::OnLine(const std::string& text) {
    const Line line = std::make_shared<const std::string>(text);
    if (text.starts_with("at ")) {
        lastAt = line;
    } else if (text.starts_with("end ")) {
        ended = true;
        Log("room " + name + ": the program ended with " + text.substr(4));
    } else {
        history.push_back(line);
    }
    const auto all = sessions;  // a send may close a session
    for (const auto& session : all)
        session->Send(line);
    if (ended)
        for (const auto& session : all)
            session->CloseAfterWrites();
}

void Room::Finished() {
    beast::error_code ignored;
    pipe.close(ignored);
    emptyTimer.cancel();
    int status = 0;
    if (pid > 0) waitpid(pid, &status, 0);
    const auto all = sessions;
    for (const auto& session : all) {
        if (ended)
            session->CloseAfterWrites();
        else
            session->Refuse("ended",
                            state.stopping ? "the server is shutting down" : "the room has closed");
    }
    sessions.clear();
    Log("room " + name + ": closed");
    DirectoryRoomEnded(state, name);
    state.rooms.erase(name);
    if (state.options.endWhenEmpty && state.rooms.empty() && !state.stopping) {
        Log("the last room has closed: ending");
        std::raise(SIGTERM);  // the listener's stop, as an operator's SIGTERM
    }
    StopIfDone(state);
}

void Room::SendKey(const std::string& line) {
    if (ended || !pipe.is_open()) return;
    toRoom.push_back(line + "\n");
    if (toRoom.size() == 1) WriteNext();
}

void Room::WriteNext() {
    if (toRoom.empty()) return;
    asio::async_write(pipe, asio::buffer(toRoom.front()),
                      [self = shared_from_this()](beast::error_code error, std::size_t) {
                          if (error) return;
                          self->toRoom.pop_front();
                          self->WriteNext();
                      });
}

void Room::Attach(const std::shared_ptr<Session>& session) {
    emptyTimer.cancel();
    // A seat's token took the seat back: the connection that had it is replaced.
    if (session->role == Role::Seat)
        for (const auto& other : std::set(sessions))
            if (other->role == Role::Seat && other->seat == session->seat)
                other->Refuse("replaced", "a new connection took this seat with its token");
    sessions.insert(session);
    session->room = shared_from_this();
    if (session->role == Role::Seat) {
        SeatHold& hold = holds[static_cast<std::size_t>(session->seat)];
        hold.here = true;
    }
    // A room whose owner is not here is owned by who comes.
    bool ownerHere = false;
    for (const auto& other : sessions)
        if (other != session && IsOwner(*other)) ownerHere = true;
    if (!ownerHere && !IsOwner(*session)) {
        ownerToken = session->token;
        owner = session->name;
    }
    if (IsOwner(*session)) owner = session->name;
    Hello granted;
    granted.room = name;
    granted.role = session->role;
    granted.seat = session->seat;
    granted.token = session->token;
    session->Send(std::make_shared<const std::string>(WelcomeLine(granted, IsOwner(*session))));
    for (const Line& line : history)
        session->Send(line);
    if (lastAt) session->Send(lastAt);
    Log("room " + name + ": " + session->Who() + " joined as " +
        RoleWord(session->role, session->seat));
    SendPresence();
    DirectoryRoomsChanged(state);
}

void Room::Detach(const std::shared_ptr<Session>& session) {
    if (sessions.erase(session) == 0) return;
    Log("room " + name + ": " + session->Who() + " left");
    if (session->role == Role::Seat) {
        SeatHold& hold = holds[static_cast<std::size_t>(session->seat)];
        if (SameToken(hold.token, session->token)) {
            hold.here = false;
            hold.left = SeatClock::now();
            // The lobby says when the seat is free for others.
            auto timer = std::make_shared<asio::steady_timer>(state.ioc, kSeatHold);
            timer->async_wait([timer, weak = weak_from_this()](beast::error_code error) {
                if (const auto self = weak.lock(); !error && self && !self->ended)
                    self->SendPresence();
            });
        }
    }
    if (IsOwner(*session)) PassOwnership();
    if (!ended) SendPresence();
    DirectoryRoomsChanged(state);
    if (!sessions.empty() || ended) return;
    emptyTimer.expires_after(state.options.emptyTimeout);
    emptyTimer.async_wait([self = shared_from_this()](beast::error_code error) {
        if (error || !self->sessions.empty() || self->pid <= 0) return;
        Log("room " + self->name + ": nobody left; ending it");
        kill(self->pid, SIGTERM);
    });
}

bool Room::IsOwner(const Session& session) const {
    return !ownerToken.empty() && SameToken(session.token, ownerToken);
}

// The owner has gone: the longest-present seated player owns the room, else the longest-present
// spectator; with nobody here, the owner keeps it and may come back.
void Room::PassOwnership() {
    std::shared_ptr<Session> next;
    for (const auto& session : sessions) {
        if (IsOwner(*session)) return;
        const bool better = !next || (session->role == Role::Seat) > (next->role == Role::Seat) ||
                            ((session->role == Role::Seat) == (next->role == Role::Seat) &&
                             session->joined < next->joined);
        if (better) next = session;
    }
    if (!next) return;
    ownerToken = next->token;
    owner = next->name;
    Log("room " + name + ": " + next->Who() + " owns it now");
}

void Room::SendPresence() {
    ServerMessage m;
    m.kind = ServerMessage::Kind::Presence;
    m.name = owner;
    const auto now = SeatClock::now();
    for (const auto& session : sessions)
        if (session->role != Role::Seat) ++m.spectators;
    for (int cycle = 1; cycle <= 4; ++cycle) {
        const SeatHold& hold = holds[static_cast<std::size_t>(cycle)];
        SeatPresence& seat = m.seats[static_cast<std::size_t>(cycle - 1)];
        if (hold.bot) {
            seat.kind = SeatPresence::Kind::Bot;
            seat.level = hold.level;
        } else if (!hold.name.empty() && !SeatFree(hold, now)) {
            seat.kind = hold.here ? SeatPresence::Kind::Here : SeatPresence::Kind::Away;
            seat.name = hold.name;
        }
    }
    const Line line = std::make_shared<const std::string>(ServerMessageLine(m));
    for (const auto& session : std::set(sessions))
        session->Send(line);
}

void Room::Chat(const Session& from, const std::string& text) {
    Log("room " + name + ": chat " + from.name + ": " + text);
    const Line line = std::make_shared<const std::string>(ChatLine(from.name, text));
    for (const auto& session : std::set(sessions))
        session->Send(line);
}

void Room::FreeSeat(const Session& by, int seat) {
    SeatHold& hold = holds[static_cast<std::size_t>(seat)];
    if (!IsOwner(by) || hold.bot || hold.name.empty()) return;
    Log("room " + name + ": " + by.Who() + " freed cycle " + std::to_string(seat) + " of " +
        hold.name);
    for (const auto& session : sessions)
        if (session->role == Role::Seat && session->seat == seat) {
            session->role = Role::Watch;
            session->seat = 0;  // its token stays its own: an owner still owns the room
        }
    hold = {};
    SendPresence();
}

void Room::HandOver(const Session& by, const std::string& to) {
    if (!IsOwner(by)) return;
    std::shared_ptr<Session> next;
    for (const auto& session : sessions)
        if (session->name == to && (!next || session->role == Role::Seat)) next = session;
    if (!next) return;
    ownerToken = next->token;
    owner = next->name;
    Log("room " + name + ": " + by.Who() + " handed the room to " + next->Who());
    SendPresence();
}

std::shared_ptr<Room> MakeRoom(ServerState& state, const Hello& hello, std::string& why) {
    if (state.rooms.size() >= kMaxRooms) {
        why = "the server holds " + std::to_string(kMaxRooms) + " rooms";
        return nullptr;
    }
    // The room's name is checked (letters, digits, _ and -), so the file stays in the folder.
    std::filesystem::path path;
    for (int n = 1;; ++n) {
        path = state.options.roomsDir /
               (hello.room + "-" + UtcStamp() + (n == 1 ? "" : "-" + std::to_string(n)) + ".rec");
        if (!std::filesystem::exists(path)) break;
    }
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        why = "the server cannot make a room now";
        return nullptr;
    }
    const pid_t pid = state.options.spawnRoom({hello.room, path, hello.bots}, fds[1]);
    ::close(fds[1]);
    if (pid <= 0) {
        ::close(fds[0]);
        why = "the server cannot make a room now";
        return nullptr;
    }
    auto made = std::make_shared<Room>(state, fds[0]);
    made->name = hello.room;
    made->pid = pid;
    made->owner = hello.name;
    made->made = static_cast<std::int64_t>(std::time(nullptr));
    for (const seats::BotSeat& bot : hello.bots) {
        SeatHold& hold = made->holds[static_cast<std::size_t>(bot.seat)];
        hold.bot = true;
        hold.level = bot.level;
    }
    state.rooms[hello.room] = made;
    Log("room " + hello.room + ": made by " + hello.name + ", recording " + path.string());
    made->Read();
    return made;
}

std::filesystem::path DefaultRoomsDir() {
    if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && state[0] == '/')
        return std::filesystem::path(state) / "brimvolt" / "rooms";
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != 0)
        return std::filesystem::path(home) / ".local" / "state" / "brimvolt" / "rooms";
    return "rooms";
}

}  // namespace net::server
