#include "net/server/rooms.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <boost/beast/core.hpp>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>
#include <vector>

#include "net/server/room_directory.h"
#include "net/server/session.h"
#include "recording/lines.h"
#include "seats/levels.h"
#include "seats/seat_keys.h"

namespace net::server {

namespace asio = boost::asio;
namespace beast = boost::beast;

namespace {

// A room whose process ends unexpectedly more often than this in a minute is given up.
constexpr int kMaxRestarts = 3;
constexpr auto kRestartWindow = std::chrono::minutes(1);
// Keys waiting for a room's process (one being started again among them), at most.
constexpr std::size_t kMaxWaitingKeys = 1024;

std::filesystem::path LiveFolder(const ServerState& state) {
    return state.options.roomsDir / "live";
}

// `live/NAME`: the room's recording (a file name in the rooms folder) and its owner.
void WriteLive(const ServerState& state, const Room& room) {
    std::error_code failed;
    std::filesystem::create_directories(LiveFolder(state), failed);
    const std::filesystem::path path = LiveFolder(state) / room.name;
    const std::filesystem::path temporary = path.string() + ".new";
    std::FILE* file = std::fopen(temporary.c_str(), "w");
    const bool written =
        file != nullptr && std::fprintf(file, "recording %s\nowner %s\n",
                                        room.recordPath.filename().c_str(), room.owner.c_str()) > 0;
    if ((file != nullptr && std::fclose(file) != 0) || !written) {
        Log("room " + room.name + ": cannot note it in " + LiveFolder(state).string() +
            "; it will not be resumed");
        std::filesystem::remove(temporary, failed);
        return;
    }
    std::filesystem::rename(temporary, path, failed);
}

void RemoveLive(const ServerState& state, const std::string& name) {
    std::error_code failed;
    std::filesystem::remove(LiveFolder(state) / name, failed);
}

// The room's process, talking over a pair of sockets: the server's end, or -1.
int StartProcess(ServerState& state, const RoomRequest& request, pid_t& pid) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return -1;
    pid = state.options.spawnRoom(request, fds[1]);
    ::close(fds[1]);
    if (pid <= 0) {
        ::close(fds[0]);
        return -1;
    }
    return fds[0];
}

// A room stopped before its program's end leaves its recording ending in a `cut` line.
bool EndsInCut(const std::filesystem::path& recording) {
    std::ifstream in(recording, std::ios::binary);
    char tail[4] = {};
    in.seekg(-4, std::ios::end);
    return in.read(tail, sizeof tail) && std::string_view(tail, sizeof tail) == "cut\n";
}

std::string HowEnded(int status) {
    if (WIFSIGNALED(status)) return "was killed by signal " + std::to_string(WTERMSIG(status));
    return "ended with " + std::to_string(WEXITSTATUS(status));
}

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

// A process started again replays the recording's lines first: those the clients have had are
// not sent again. One that goes another way than the history has no state the clients share.
bool Room::Replayed(const std::string& text) {
    if (!replayed) return false;
    const bool recordingLine =
        !text.starts_with("at ") && !text.starts_with("hash ") && !text.starts_with("end ");
    while (*replayed < history->size() && (*history)[*replayed]->starts_with("hash "))
        ++*replayed;
    if (*replayed == history->size()) {
        replayed.reset();
        return false;
    }
    if (recordingLine && *(*history)[*replayed] == text) {
        ++*replayed;
        return true;
    }
    Log("room " + name + ": started again, its program went another way than before; ending it");
    replayed.reset();
    forGood = true;
    kill(pid, SIGTERM);
    return true;
}

void Room::OnLine(const std::string& text) {
    if (Replayed(text)) return;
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
    const bool waited = pid > 0 && waitpid(pid, &status, 0) == pid;
    pid = -1;
    if (!ended && !forGood && !state.stopping && Restart(status)) return;
    if (waited && (ended || forGood || state.stopping)) {
        if (WIFSIGNALED(status))
            Log("room " + name + ": ended by signal " + std::to_string(WTERMSIG(status)));
        else if (!ended && WIFEXITED(status) && WEXITSTATUS(status) != 0)
            Log("room " + name + ": its process failed with " +
                std::to_string(WEXITSTATUS(status)));
    }
    // A room the server stops goes on when it starts again; any other ends here. One where no
    // match was played leaves nothing: no recording, nothing to resume.
    const bool resumable = state.stopping && !ended && !forGood && played;
    if (!resumable) RemoveLive(state, name);
    ReleaseRoom(state, maker, withBots);
    if (!played) {
        std::error_code failed;
        if (std::filesystem::remove(recordPath, failed))
            Log("room " + name + ": no match was played; its recording is removed");
    }
    const auto all = sessions;
    for (const auto& session : all) {
        if (ended)
            session->CloseAfterWrites();
        else if (resumable)
            session->Refuse("restart",
                            "the server is stopping; the room goes on when it starts again");
        else
            session->Refuse("ended",
                            state.stopping ? "the server is shutting down" : "the room has closed");
    }
    sessions.clear();
    Log("room " + name +
        (resumable ? ": stopped; it goes on when the server starts again" : ": closed"));
    DirectoryRoomEnded(state, name);
    state.rooms.erase(name);
    if (state.options.endWhenEmpty && state.rooms.empty() && !state.stopping) {
        Log("the last room has closed: ending");
        std::raise(SIGTERM);  // the listener's stop, as an operator's SIGTERM
    }
    StopIfDone(state);
}

// The process ended without its program's end: it starts again from the recording, fast up to
// where the clients are (the last `at`), its clients kept.
bool Room::Restart(int status) {
    const auto now = std::chrono::steady_clock::now();
    if (deaths == 0 || now - firstDeath > kRestartWindow) {
        deaths = 0;
        firstDeath = now;
    }
    if (++deaths > kMaxRestarts) {
        Log("room " + name + ": its process " + HowEnded(status) + ", " + std::to_string(deaths) +
            " times in a minute; given up");
        return false;
    }
    RoomRequest request{name, recordPath, bots, true, std::nullopt};
    if (lastAt)
        if (const std::optional<ServerMessage> at = ParseServerMessage(*lastAt))
            request.until = at->moment;
    pid_t started = -1;
    const int fd = StartProcess(state, request, started);
    if (fd < 0) {
        Log("room " + name + ": its process " + HowEnded(status) + " and cannot start again");
        return false;
    }
    Log("room " + name + ": its process " + HowEnded(status) + "; started again from " +
        recordPath.filename().string());
    ++generation;
    keyWriting = false;
    incoming.consume(incoming.size());
    pipe.assign(fd);
    pid = started;
    replayed = 0;
    Read();
    WriteNext();
    if (sessions.empty()) WaitWhileEmpty();
    return true;
}

void Room::SendKey(const std::string& line) {
    if (ended || toRoom.size() >= kMaxWaitingKeys) return;
    toRoom.push_back(line + "\n");
    WriteNext();
}

// One key line at a time; a process started again gets what its predecessor did not.
void Room::WriteNext() {
    if (keyWriting || toRoom.empty() || !pipe.is_open()) return;
    keyWriting = true;
    asio::async_write(
        pipe, asio::buffer(toRoom.front()),
        [self = shared_from_this(), generation = generation](beast::error_code error, std::size_t) {
            if (generation != self->generation) return;
            self->keyWriting = false;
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
    session->CatchUp(history);
    session->Note("room " + name + ": " + session->Who() + " joined as " +
                  RoleWord(session->role, session->seat));
    SendPresence();
    DirectoryRoomsChanged(state);
}

void Room::Detach(const std::shared_ptr<Session>& session) {
    if (sessions.erase(session) == 0) return;
    session->Note("room " + name + ": " + session->Who() + " left");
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
    WaitWhileEmpty();
}

void Room::WaitWhileEmpty() {
    emptyTimer.expires_after(state.options.emptyTimeout);
    emptyTimer.async_wait([self = shared_from_this()](beast::error_code error) {
        if (error || !self->sessions.empty() || self->pid <= 0) return;
        Log("room " + self->name + ": nobody left; ending it");
        self->forGood = true;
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
    pid_t pid = -1;
    const int fd = StartProcess(state, {hello.room, path, hello.bots, false, std::nullopt}, pid);
    if (fd < 0) {
        why = "the server cannot make a room now";
        return nullptr;
    }
    auto made = std::make_shared<Room>(state, fd);
    made->name = hello.room;
    made->recordPath = path;
    made->maker = address;
    made->withBots = !hello.bots.empty();
    CountRoom(state, address, made->withBots, now);
    made->pid = pid;
    made->owner = hello.name;
    made->made = static_cast<std::int64_t>(std::time(nullptr));
    made->bots = hello.bots;
    for (const seats::BotSeat& bot : hello.bots) {
        SeatHold& hold = made->holds[static_cast<std::size_t>(bot.seat)];
        hold.bot = true;
        hold.level = bot.level;
    }
    state.rooms[hello.room] = made;
    WriteLive(state, *made);
    Log("room " + hello.room + ": made by " + hello.name + ", recording " + path.string());
    made->Read();
    return made;
}

namespace {

struct LiveRoom {
    std::string name;
    std::string owner;
    std::filesystem::path recording;
    std::filesystem::file_time_type written;
};

// A `live/NAME` note, read as anything on disk is: the names checked, the recording a plain file
// of the rooms folder. Its computer players are the recording's `seat N bot LEVEL` lines.
std::optional<LiveRoom> ReadLive(const ServerState& state, const std::filesystem::path& note,
                                 std::vector<seats::BotSeat>& bots) {
    LiveRoom live;
    live.name = note.filename().string();
    if (!ValidName(live.name)) return std::nullopt;
    std::ifstream in(note);
    std::string word, value, file;
    while (in >> word >> value) {
        if (word == "recording") file = value;
        if (word == "owner") live.owner = value;
    }
    if (!ValidName(live.owner) || file.empty() || file.find('/') != std::string::npos ||
        file.starts_with('.') || !file.ends_with(".rec"))
        return std::nullopt;
    live.recording = state.options.roomsDir / file;
    std::error_code failed;
    if (!std::filesystem::is_regular_file(live.recording, failed)) return std::nullopt;
    live.written = std::filesystem::last_write_time(live.recording, failed);
    if (failed) return std::nullopt;
    std::ifstream recording(live.recording);
    std::string line, why;
    for (int n = 0; n < 16 && std::getline(recording, line); ++n) {
        const std::optional<recording::Line> read = recording::ParseLine(line, why);
        if (!read || read->kind == recording::Line::Kind::Enter) break;
        if (read->kind != recording::Line::Kind::Seat ||
            read->seat.kind != recording::Seat::Kind::Bot)
            continue;
        const std::optional<seats::Level> level = seats::LevelNamed(read->seat.value);
        if (level && *level != seats::Level::Exec) bots.emplace_back(read->seat.seat, *level);
    }
    return live;
}

}  // namespace

void ResumeRooms(ServerState& state) {
    std::error_code failed;
    std::vector<std::pair<LiveRoom, std::vector<seats::BotSeat>>> found;
    for (const auto& entry : std::filesystem::directory_iterator(LiveFolder(state), failed)) {
        if (entry.path().extension() == ".new") continue;
        std::vector<seats::BotSeat> bots;
        const std::optional<LiveRoom> live = ReadLive(state, entry.path(), bots);
        std::error_code ignored;
        if (!live) {
            Log("not resuming " + entry.path().string() + ": it names no room's recording");
            std::filesystem::remove(entry.path(), ignored);
            continue;
        }
        found.emplace_back(*live, std::move(bots));
    }
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.first.written > b.first.written; });
    const auto oldest = std::filesystem::file_time_type::clock::now() - state.options.resumeWithin;
    for (auto& [live, bots] : found) {
        std::string why;
        if (live.written < oldest)
            why = "its recording was last written more than " +
                  std::to_string(state.options.resumeWithin.count()) + " s ago";
        else if (!EndsInCut(live.recording))
            why = "its recording ends whole: its program had ended";
        else if (state.rooms.size() >= kMaxResumed)
            why = "the server resumes " + std::to_string(kMaxResumed) + " rooms at most";
        pid_t pid = -1;
        const int fd =
            why.empty()
                ? StartProcess(state, {live.name, live.recording, bots, true, std::nullopt}, pid)
                : -1;
        if (fd < 0) {
            if (why.empty()) why = "the server cannot start it";
            Log("room " + live.name + ": not resumed, " + why);
            RemoveLive(state, live.name);
            continue;
        }
        auto room = std::make_shared<Room>(state, fd);
        room->name = live.name;
        room->pid = pid;
        room->owner = live.owner;
        room->recordPath = live.recording;
        room->made = static_cast<std::int64_t>(std::time(nullptr));
        room->bots = bots;
        for (const seats::BotSeat& bot : bots) {
            SeatHold& hold = room->holds[static_cast<std::size_t>(bot.seat)];
            hold.bot = true;
            hold.level = bot.level;
        }
        state.rooms[live.name] = room;
        Log("room " + live.name + ": resumed from " + live.recording.filename().string());
        room->Read();
        room->WaitWhileEmpty();
    }
}

std::filesystem::path DefaultRoomsDir() {
    if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && state[0] == '/')
        return std::filesystem::path(state) / "brimvolt" / "rooms";
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != 0)
        return std::filesystem::path(home) / ".local" / "state" / "brimvolt" / "rooms";
    return "rooms";
}

}  // namespace net::server
