#include "net/server/rooms.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/beast/core.hpp>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string_view>
#include <vector>

#include "net/server/session.h"
#include "seats/seat_keys.h"

namespace net::server {

namespace asio = boost::asio;
namespace beast = boost::beast;

namespace {

std::string UtcStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &utc);
    return text;
}

// Whether a line of the recording is a key that only a match takes: a computer player's, or a
// seated player's own cycle's (`enter CALL MS ORIGIN:N KEY`).
bool MatchEntry(std::string_view line) {
    if (!line.starts_with("enter ")) return false;
    std::vector<std::string_view> words;
    for (std::size_t at = 0; at <= line.size() && words.size() < 6;) {
        const std::size_t space = std::min(line.find(' ', at), line.size());
        words.push_back(line.substr(at, space - at));
        at = space + 1;
    }
    if (words.size() != 5) return false;
    const std::string_view origin = words[3];
    const std::size_t colon = origin.find(':');
    if (colon == std::string_view::npos || colon + 2 != origin.size()) return false;
    if (origin.starts_with("bot:")) return true;
    const int seat = origin[colon + 1] - '0';
    std::string why;
    const auto key = ParseClientMessage("key " + std::string(words[4]), why);
    return seat >= 1 && seat <= 4 && key && key->kind == ClientMessage::Kind::Key &&
           !key->key.ctrlBreak && seats::IsSeatKey(seat, key->key.key);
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
        if (!played) played = MatchEntry(text);
        history->push_back(line);
    }
    const auto all = sessions;  // a send may close a session
    for (const auto& session : all) {
        if (session->CatchingUp()) {
            // It reads the recording's lines from the history; an `at` is sent when it has
            // caught up, and so is the end.
            if (ended) session->EndAfterHistory(lastAt, line);
            continue;
        }
        session->Send(line);
    }
    if (ended)
        for (const auto& session : all)
            session->CloseAfterWrites();
}

void Room::Finished() {
    beast::error_code ignored;
    pipe.close(ignored);
    emptyTimer.cancel();
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid) {
        if (WIFSIGNALED(status))
            Log("room " + name + ": ended by signal " + std::to_string(WTERMSIG(status)));
        else if (!ended && WIFEXITED(status) && WEXITSTATUS(status) != 0)
            Log("room " + name + ": its process failed with " +
                std::to_string(WEXITSTATUS(status)));
    }
    pid = -1;
    ReleaseRoom(state, maker, bots);
    if (!played) {
        std::error_code failed;
        if (std::filesystem::remove(recordPath, failed))
            Log("room " + name + ": no match was played; its recording is removed");
    }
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
    state.rooms.erase(name);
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
    // A second connection under one name replaces the first.
    for (const auto& other : std::set(sessions))
        if (other->name == session->name)
            other->Refuse("name", "a new connection under the name " + session->name);
    sessions.insert(session);
    session->room = shared_from_this();
    Hello granted;
    granted.room = name;
    granted.role = session->role;
    granted.seat = session->seat;
    session->Send(
        std::make_shared<const std::string>(WelcomeLine(granted, owner == session->name)));
    session->CatchUp(history);
    session->Note("room " + name + ": " + session->Who() + " joined as " +
                  RoleWord(session->role, session->seat));
}

void Room::Detach(const std::shared_ptr<Session>& session) {
    if (sessions.erase(session) == 0) return;
    session->Note("room " + name + ": " + session->Who() + " left");
    if (!sessions.empty() || ended) return;
    emptyTimer.expires_after(state.options.emptyTimeout);
    emptyTimer.async_wait([self = shared_from_this()](beast::error_code error) {
        if (error || !self->sessions.empty() || self->pid <= 0) return;
        Log("room " + self->name + ": nobody left; ending it");
        kill(self->pid, SIGTERM);
    });
}

std::shared_ptr<Room> MakeRoom(ServerState& state, const Hello& hello, const std::string& address,
                               std::string& why) {
    const auto now = std::chrono::steady_clock::now();
    why = RoomRefusal(state, address, !hello.bots.empty(), now);
    if (!why.empty()) return nullptr;
    // The room's name is checked (letters, digits, _ and -), so the file stays in the folder;
    // one that begins with - gets a _ before it, so that no file name reads as an option.
    const std::string stem = (hello.room.starts_with('-') ? "_" : "") + hello.room;
    std::filesystem::path path;
    for (int n = 1;; ++n) {
        path = state.options.roomsDir /
               (stem + "-" + UtcStamp() + (n == 1 ? "" : "-" + std::to_string(n)) + ".rec");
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
    made->recordPath = path;
    made->maker = address;
    made->bots = !hello.bots.empty();
    CountRoom(state, address, made->bots, now);
    made->pid = pid;
    made->owner = hello.name;
    for (const seats::BotSeat& bot : hello.bots)
        made->botSeats[static_cast<std::size_t>(bot.seat)] = true;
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
