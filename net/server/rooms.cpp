/*
 * Runs each room as a child process that talks in lines over a socket pair. Read takes the
 * process's lines on the room's strand, OnLine keeps them in the history and passes them to the
 * members' sessions, and keys go the other way through the toRoom queue. Calls from other threads
 * are moved to the strand, which owns members, holds and bots; state.mutex guards the table of
 * rooms and the counts by address, and summaryMutex the copy others read. When the process ends,
 * Finished either restarts it from its recording or closes the room. Notes in the live folder let
 * ResumeRooms take the rooms up when the server starts again.
 */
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

#include "net/server/hello_policy.h"
#include "net/server/limits.h"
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
// Seated players and spectators together.
constexpr std::size_t kMaxClientsPerRoom = 64;

// A folder of its own inside the rooms folder: PruneRecordings does not go into subfolders, so it
// never meets the notes.
std::filesystem::path LiveFolder(const ServerState& state) {
    return state.options.roomsDir / "live";
}

// `live/NAME`: the room's recording (a file name in the rooms folder), its owner, the server that
// has it (several servers may share one rooms folder: each resumes only its own rooms), and its
// computer players now, which the owner may have changed since the recording's header.
void WriteLive(const ServerState& state, const Room& room) {
    std::error_code failed;
    std::filesystem::create_directories(LiveFolder(state), failed);
    // The note is written beside its place and renamed over it, so that a reader finds the old
    // note or the whole new one, never half of one. ResumeRooms passes over a `.new` left behind.
    const std::filesystem::path path = LiveFolder(state) / room.name;
    const std::filesystem::path temporary = path.string() + ".new";
    std::FILE* file = std::fopen(temporary.c_str(), "w");
    const bool written =
        file != nullptr && std::fprintf(file, "recording %s\nowner %s\nserver %s\nbots %s\n",
                                        room.recordPath.filename().c_str(), room.owner.c_str(),
                                        state.serverName.c_str(), BotsWord(room.bots).c_str()) > 0;
    // fclose comes first in the condition so that the file is closed even when fprintf failed. Its
    // result counts too: the text may still be in the buffer until then, and a full disk shows
    // only here.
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
    // Close-on-exec, so that a process started for another room does not inherit these ends. A
    // stray copy of the process's end would keep the stream open after the process died, and Read
    // would not hear of it.
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return -1;
    // The server's copy of fds[1] is closed whether or not the process started, for the same
    // reason: end of file on fds[0] is how the room learns that its process is gone.
    pid = state.options.spawnRoom(request, fds[1]);
    ::close(fds[1]);
    if (pid <= 0) {
        ::close(fds[0]);
        return -1;
    }
    // The caller owns this descriptor from here; a Room's pipe takes it over.
    return fds[0];
}

// A room stopped before its program's end leaves its recording ending in a `cut` line.
bool EndsInCut(const std::filesystem::path& recording) {
    // A recording that is missing or shorter than four bytes fails the seek or the read, and so
    // counts as not cut.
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
    // Fixed width and in UTC, so that one room's recordings sort by time in a listing. Two made in
    // the same second get the same stamp; MakeRoom tells them apart by a number.
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &utc);
    return text;
}

// Whether a line of the recording is a key that only a match takes: a computer player's, or a
// seated player's own cycle's (`enter CALL MS ORIGIN:N KEY`).
bool MatchEntry(std::string_view line) {
    if (!line.starts_with("enter ")) return false;
    std::vector<std::string_view> words;
    // Splits at single spaces. At the last word find gives npos, min makes it the line's end, and
    // at moves past the end, which stops the loop. Six words are enough to know that a line has
    // too many.
    for (std::size_t at = 0; at <= line.size() && words.size() < 6;) {
        const std::size_t space = std::min(line.find(' ', at), line.size());
        words.push_back(line.substr(at, space - at));
        at = space + 1;
    }
    if (words.size() != 5) return false;
    const std::string_view origin = words[3];
    const std::size_t colon = origin.find(':');
    // Exactly one character must follow the colon: in `bot:2` the colon is at 3 and the size is 5.
    if (colon == std::string_view::npos || colon + 2 != origin.size()) return false;
    if (origin.starts_with("bot:")) return true;
    // A character that is no digit gives a number outside 1 to 4 and is turned down below.
    const int seat = origin[colon + 1] - '0';
    std::string why;
    // The key's word is read by the parser of the clients' own `key` messages, so that both know
    // the same key names.
    const auto key = ParseClientMessage("key " + std::string(words[4]), why);
    return seat >= 1 && seat <= 4 && key && key->kind == ClientMessage::Kind::Key &&
           !key->key.ctrlBreak && seats::IsSeatKey(seat, key->key.key);
}

}  // namespace

// The pipe and the timer are bound to the strand, so their handlers never run beside each other or
// beside the calls deferred to it. The strand must stay declared before them, since members are
// made in the order of declaration. Nothing is started here: shared_from_this works only once a
// shared_ptr owns the room, so whoever makes the room posts the first Read.
Room::Room(ServerState& shared, const std::string& named, std::size_t on, int fd,
           std::shared_ptr<HistoryFile> file)
    : state(shared),
      name(named),
      thread(on),
      strand(asio::make_strand(Context(shared, on))),
      pipe(strand, fd),
      history(std::move(file)),
      emptyTimer(strand) {}

void Room::Read() {
    // One read is pending at a time, and its handler keeps the room alive. n counts the newline:
    // for `end 0` it is 6, so 5 characters are taken and the newline is dropped by the consume. An
    // error, the process's end of file among them, goes to Finished and ends this chain of reads;
    // Restart begins another.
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
    // replayed is an offset into the history, set to 0 by Restart and empty when nothing is being
    // replayed. True means the line has been dealt with and goes to no one.
    if (!replayed) return false;
    const bool recordingLine =
        !text.starts_with("at ") && !text.starts_with("hash ") && !text.starts_with("end ");
    std::string had;
    std::optional<std::uint64_t> next;
    // Hash lines kept in the history are stepped over, as the replay is matched on the recording's
    // lines alone. With `enter` A, a hash and `enter` B kept, the replayed B skips the hash and is
    // compared with B.
    while (*replayed < history->Size() && (next = history->ReadLine(*replayed, had)) &&
           had.starts_with("hash "))
        replayed = *next;
    // All the clients had has been matched, so this line is the first new one and OnLine treats it
    // as usual.
    if (*replayed >= history->Size()) {
        replayed.reset();
        return false;
    }
    if (next && recordingLine && had == text) {
        replayed = *next;
        return true;
    }
    // Reached when the line differs from the kept one, when an `at`, `hash` or `end` comes before
    // the kept lines are through, or when the history cannot be read.
    Log("room " + name + ": started again, its program went another way than before; ending it");
    replayed.reset();
    // Keeps Finished from starting the process once more, which would replay the same recording.
    forGood = true;
    kill(pid, SIGTERM);
    return true;
}

void Room::ToAll(const Line& line, LineKind kind, std::uint64_t end) {
    const bool last = kind == LineKind::End;
    // The sessions share one string, and each hears of it on its own strand, in the order of the
    // posts. The end line and the closing go in one post, so that the connection closes only
    // behind the last line.
    for (const auto& [session, member] : members)
        session->Post([session = session, line, kind, end, last] {
            session->Deliver(line, kind, end);
            if (last) session->CloseAfterWrites();
        });
}

void Room::OnLine(const std::string& text) {
    if (Replayed(text)) return;
    const Line line = std::make_shared<const std::string>(text);
    if (text.starts_with("at ")) {
        // Only the newest `at` is kept, and not in the history: Attach hands it to a joiner, and
        // Restart takes from it the moment to run up to.
        lastAt = line;
        return ToAll(line, LineKind::At);
    }
    if (text.starts_with("end ")) {
        // Set before Publish, so that the summary already says the room is over, and before the
        // process's end of file, so that Finished does not take it for a crash.
        ended = true;
        Log("room " + name + ": the program ended with " + text.substr(4));
        ToAll(line, LineKind::End);
        return Publish();
    }
    // Once true it stays true; it decides in Finished whether the recording is kept. A room
    // resumed by ResumeRooms has no replay offset, so its old lines come through here, fill its
    // new history and set this again.
    if (!played) played = MatchEntry(text);
    // A line past the history's limit reaches those who have caught up, and no one joins
    // any more: a joiner could not have it.
    if (!historyFull && !(history && history->Append(text))) {
        // Never cleared again: a later line appended after a gap would give joiners a history with
        // a hole in it, and Restart would have nothing whole to compare with.
        historyFull = true;
        Log("room " + name + ": its history is full or cannot be written; no one joins it late");
    }
    ToAll(line, LineKind::History, historyFull ? 0 : history->Size());
}

// Runs on the strand when reading fails. The caller's handler still holds the room, so it outlives
// its removal from state.rooms below.
void Room::Finished() {
    beast::error_code ignored;
    pipe.close(ignored);
    emptyTimer.cancel();
    int status = 0;
    const pid_t was = pid;
    // Collects the exit status, without which the dead process would stay as a zombie.
    const bool waited = was > 0 && waitpid(was, &status, 0) == was;
    // Cleared at once, as the system may give the number to another process. Stop and
    // WaitWhileEmpty test for it, and must: kill with -1 signals every process it may.
    pid = -1;
    // A restart keeps the members and the room's place in the table, so none of what follows
    // applies.
    if (!ended && !forGood && !state.stopping && Restart(status)) return;
    if (waited && (ended || forGood || state.stopping)) {
        if (WIFSIGNALED(status))
            Log("room " + name + ": ended by signal " + std::to_string(WTERMSIG(status)));
        else if (!ended && WIFEXITED(status) && WEXITSTATUS(status) != 0)
            Log("room " + name + ": its process failed with " +
                std::to_string(WEXITSTATUS(status)));
    }
    // A Join already waiting on the strand sees this and is refused, rather than added to a room
    // without a process.
    closed = true;
    // A room the server stops goes on when it starts again; any other ends here. One where no
    // match was played leaves nothing: no recording, nothing to resume.
    const bool resumable = state.stopping && !ended && !forGood && played;
    if (!resumable) RemoveLive(state, name);
    if (!played) {
        std::error_code failed;
        if (std::filesystem::remove(recordPath, failed))
            Log("room " + name + ": no match was played; its recording is removed");
    }
    // Copies for the lambdas below, which run on the sessions' strands, where the room's own
    // fields may not be read.
    const bool last = ended;
    const std::string why = state.stopping ? "the server is shutting down" : "the room has closed";
    for (const auto& [session, member] : members)
        session->Post([session = session, last, resumable, why] {
            if (last)
                session->CloseAfterWrites();
            else if (resumable)
                session->Refuse("restart",
                                "the server is stopping; the room goes on when it starts again");
            else
                session->Refuse("ended", why);
        });
    members.clear();
    Log("room " + name +
        (resumable ? ": stopped; it goes on when the server starts again" : ": closed"));
    // Before state.mutex is taken, as are the other calls to the directory from this file.
    DirectoryRoomEnded(state, name);
    bool lastRoom = false;
    {
        const std::lock_guard lock(state.mutex);
        // The false leaves the count of rooms with computer players alone: that one is released on
        // the next line, from the address it was charged to, which may be another than the
        // maker's.
        ReleaseRoom(state, maker, false);
        if (!botsCountFor.empty()) ReleaseBotRoom(state, botsCountFor);
        // The name may belong to another room by now, so the entry is erased, and the thread's
        // count lowered, only when it is this one.
        if (const auto found = state.rooms.find(name);
            found != state.rooms.end() && found->second.get() == this) {
            state.rooms.erase(found);
            --state.io[thread]->served;
        }
        lastRoom = state.rooms.empty();
    }
    if (state.options.endWhenEmpty && lastRoom && !state.stopping) {
        Log("the last room has closed: ending");
        std::raise(SIGTERM);  // the listener's stop, as an operator's SIGTERM
    }
    // Outside the block above, because StopIfDone takes state.mutex itself.
    StopIfDone(state);
}

// The process ended without its program's end: it starts again from the recording, fast up to
// where the clients are (the last `at`), its clients kept.
bool Room::Restart(int status) {
    const auto now = std::chrono::steady_clock::now();
    // The minute runs from the first death, not back from the last. Deaths at 0, 10 and 20 s are
    // restarted and one at 30 s gives up; if the fourth comes at 70 s, it is counted as the first
    // of a new minute.
    if (deaths == 0 || now - firstDeath > kRestartWindow) {
        deaths = 0;
        firstDeath = now;
    }
    if (++deaths > kMaxRestarts) {
        Log("room " + name + ": its process " + HowEnded(status) + ", " + std::to_string(deaths) +
            " times in a minute; given up");
        return false;
    }
    // Without the whole history, Replayed could not tell which lines the clients have had.
    if (!history || historyFull) {
        Log("room " + name + ": its process " + HowEnded(status) +
            "; its history is not whole, so it cannot start again");
        return false;
    }
    RoomRequest request{name, recordPath, bots, true, std::nullopt};
    // Until the process has sent an `at`, there is no moment to run up to and until stays empty.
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
    // Closing the old pipe leaves its write handler still to run on this strand. The new number
    // makes that handler step aside, so that it neither clears keyWriting nor pops a key under the
    // new process's write.
    ++generation;
    // The key whose write was cut off is still at the front of the queue, and WriteNext sends it
    // again in full.
    keyWriting = false;
    // Half a line from the old process would otherwise be joined to the first line of the new one.
    incoming.consume(incoming.size());
    pipe.assign(fd);
    pid = started;
    // Must be set before Read, or the lines of the replay would go to the clients a second time.
    replayed = 0;
    Read();
    WriteNext();
    // Finished cancelled the timer, so an empty room needs it started anew.
    if (members.empty()) WaitWhileEmpty();
    return true;
}

void Room::SendKey(const std::string& line) {
    // A key beyond the limit is dropped without a word, so that a process that stops reading
    // cannot make the queue grow without end.
    if (ended || toRoom.size() >= kMaxWaitingKeys) return;
    toRoom.push_back(line + "\n");
    WriteNext();
}

// One key line at a time; a process started again gets what its predecessor did not.
void Room::WriteNext() {
    // The buffer refers to the string at the front of the queue, so that string is popped only
    // once its write is done. SendKey may add behind it meanwhile.
    if (keyWriting || toRoom.empty() || !pipe.is_open()) return;
    keyWriting = true;
    asio::async_write(
        pipe, asio::buffer(toRoom.front()),
        [self = shared_from_this(), generation = generation](beast::error_code error, std::size_t) {
            if (generation != self->generation) return;
            self->keyWriting = false;
            // The key stays queued: if the process has died, reading fails too, and Restart sends
            // the key to the next one.
            if (error) return;
            self->toRoom.pop_front();
            self->WriteNext();
        });
}

void Room::Join(const std::shared_ptr<Session>& session, const Hello& hello, bool isNew) {
    // session and hello are taken by value, as the work runs later on the room's strand. Refusals
    // go back by Post, since a session's own calls belong to its strand.
    asio::defer(strand, [self = shared_from_this(), session, hello, isNew] {
        const auto refuse = [&session](std::string reason, std::string sentence) {
            session->Post([session, reason = std::move(reason), sentence = std::move(sentence)] {
                session->Note("refused " + session->Who() + ": " + reason + " " + sentence);
                session->Refuse(reason, sentence);
            });
        };
        if (self->ended || self->closed) return refuse("ended", "the room's program has ended");
        if (self->members.size() >= kMaxClientsPerRoom)
            return refuse("full",
                          "the room has " + std::to_string(kMaxClientsPerRoom) + " clients");
        if (self->historyFull)
            return refuse("full", "the room has played too long for anyone to join it late");
        // Asked last, so that a client refused by the checks above has asked for no seat. From
        // here to Attach nothing else runs on the strand, so what TakeSeat granted still holds.
        const Admission admitted = TakeSeat(*self, hello, isNew);
        if (!admitted.room) return refuse(admitted.reason, admitted.sentence);
        Member member;
        member.name = hello.name;
        member.role = admitted.role;
        member.seat = admitted.seat;
        member.token = admitted.token;
        member.joined = std::chrono::steady_clock::now();
        self->Attach(session, std::move(member));
    });
}

void Room::Attach(const std::shared_ptr<Session>& session, Member member) {
    // Someone is here. If the timer has already fired and its handler is waiting, the handler
    // finds members filled and does nothing.
    emptyTimer.cancel();
    // A seat's token took the seat back: the connection that had it is replaced.
    if (member.role == Role::Seat)
        for (auto other = members.begin(); other != members.end();) {
            if (other->second.role != Role::Seat || other->second.seat != member.seat) {
                ++other;
                continue;
            }
            other->first->Post([replaced = other->first] {
                replaced->Refuse("replaced", "a new connection took this seat with its token");
            });
            // Erased here rather than by its own Leave, which will find no member and so cannot
            // mark the seat as left.
            other = members.erase(other);
        }
    if (member.role == Role::Seat) holds[static_cast<std::size_t>(member.seat)].here = true;
    // A room whose owner is not here is owned by who comes.
    bool ownerHere = false;
    for (const auto& [other, held] : members)
        if (IsOwner(held)) ownerHere = true;
    // This also gives a new or resumed room its first owner: ownerToken is empty until then,
    // IsOwner matches nobody, and the first to join takes it.
    if (!ownerHere && !IsOwner(member)) {
        ownerToken = member.token;
        owner = member.name;
    }
    // An owner who comes back under another name is shown by the new one.
    if (IsOwner(member)) owner = member.name;
    Hello granted;
    granted.room = name;
    granted.role = member.role;
    granted.seat = member.seat;
    granted.token = member.token;
    const Line welcome = std::make_shared<const std::string>(WelcomeLine(granted, IsOwner(member)));
    const std::string note =
        "room " + name + ": " + session->Who() + " joined as " + RoleWord(member.role, member.seat);
    // The history up to here is in its file; what follows reaches the connection after this,
    // each line with its offset, so that nothing is sent twice or lost.
    session->Post([session, welcome, file = history, at = lastAt, note] {
        session->Send(welcome);
        session->CatchUp(file, at);
        session->Note(note);
    });
    // Worked out now, as member is moved from on the next line.
    const bool watchingOwner = IsOwner(member) && member.role != Role::Seat;
    members.emplace(session, std::move(member));
    SendPresence();
    if (watchingOwner) NoteIfOwnerWatches();
}

void Room::Key(const std::shared_ptr<Session>& session, const key_entry::Entry& key,
               const std::optional<KeyStamp>& stamp) {
    asio::defer(strand, [self = shared_from_this(), session, key, stamp] {
        // A player the room made a spectator (no cycle free, or its seat freed) may still send
        // keys for a moment: they go nowhere.
        const auto found = self->members.find(session);
        if (found == self->members.end() || found->second.role == Role::Watch) return;
        // The seat and the ownership are the ones the room holds now, not what the client says of
        // itself.
        self->SendKey(RoomKeyLine(found->second.seat, self->IsOwner(found->second), key, stamp));
    });
}

void Room::Leave(const std::shared_ptr<Session>& session) {
    asio::defer(strand, [self = shared_from_this(), session] { self->Detach(session); });
}

void Room::Detach(const std::shared_ptr<Session>& session) {
    const auto found = members.find(session);
    // A session that was replaced, or that was there when the room closed, is no longer a member,
    // and there is nothing left to undo.
    if (found == members.end()) return;
    // A copy, because the erase destroys the entry that found points to.
    const Member member = found->second;
    members.erase(found);
    session->Post([session, note = "room " + name + ": " + session->Who() + " left"] {
        session->Note(note);
    });
    if (member.role == Role::Seat) {
        SeatHold& hold = holds[static_cast<std::size_t>(member.seat)];
        // The hold is marked as left only while it still bears this member's token; one that has
        // passed to someone else is not touched.
        if (SameToken(hold.token, member.token)) {
            hold.here = false;
            hold.left = SeatClock::now();
            // The lobby says when the seat is free for others.
            auto timer = std::make_shared<asio::steady_timer>(strand, kSeatHold);
            // The handler holds the timer, which nobody else keeps, but the room only weakly, so
            // that a waiting timer does not keep a closed room alive. If the seat was taken again
            // meanwhile, the lobby just hears the present state once more.
            timer->async_wait([timer, weak = weak_from_this()](beast::error_code error) {
                if (const auto self = weak.lock(); !error && self && !self->ended) {
                    self->SendPresence();
                }
            });
        }
    }
    // After the erase, so that only those still here are considered, and before SendPresence, so
    // that the lobby hears the new owner's name.
    if (IsOwner(member)) PassOwnership();
    if (!ended)
        SendPresence();
    else
        Publish();
    if (!members.empty() || ended) return;
    WaitWhileEmpty();
}

void Room::Stop() {
    // Posted, so that nothing of it runs inside the call: the listener calls Stop with state.mutex
    // held, and Finished needs that mutex. The signal only asks the process to end; the closing is
    // done by Finished when the pipe does.
    asio::post(strand, [self = shared_from_this()] {
        if (self->pid <= 0) return;
        // With nobody in it the room ends for good; with members, Finished may leave its note for
        // the next start.
        self->forGood = self->members.empty();
        kill(self->pid, SIGTERM);
    });
}

void Room::WaitWhileEmpty() {
    // Setting the time cancels a wait already pending, whose handler then gets an error and
    // returns, so the wait begins afresh.
    emptyTimer.expires_after(state.options.emptyTimeout);
    emptyTimer.async_wait([self = shared_from_this()](beast::error_code error) {
        // Checked again because someone may have joined, or the process ended, between the timer's
        // firing and this handler.
        if (error || !self->members.empty() || self->pid <= 0) return;
        Log("room " + self->name + ": nobody left; ending it");
        self->forGood = true;
        kill(self->pid, SIGTERM);
    });
}

// The token decides, not the name, as two members may have the same name. An empty ownerToken must
// match nobody, or a room without an owner would seem to have one.
bool Room::IsOwner(const Member& member) const {
    return !ownerToken.empty() && SameToken(member.token, ownerToken);
}

// The owner has gone: the longest-present seated player owns the room, else the longest-present
// spectator; with nobody here, the owner keeps it and may come back.
void Room::PassOwnership() {
    const Member* next = nullptr;
    std::shared_ptr<Session> whose;
    for (const auto& [session, member] : members) {
        // The owner may still be here through another connection with the same token.
        if (IsOwner(member)) return;
        // Seated beats watching; among equals the earlier joined wins. With a spectator there
        // since minute 0 and players seated since minutes 5 and 9, the player of minute 5 gets the
        // room.
        const bool better = !next || (member.role == Role::Seat) > (next->role == Role::Seat) ||
                            ((member.role == Role::Seat) == (next->role == Role::Seat) &&
                             member.joined < next->joined);
        if (better) {
            next = &member;
            whose = session;
        }
    }
    if (!next) return;
    ownerToken = next->token;
    owner = next->name;
    Log("room " + name + ": " + whose->Who() + " owns it now");
    NoteIfOwnerWatches();
}

// Copies what other threads may ask about the room into the summary. The block ends before
// DirectoryRoomsChanged, which locks state.mutex and then every room's summaryMutex, this one too:
// holding it across the call would lock it twice and take the two in the opposite order.
void Room::Publish() {
    {
        const std::lock_guard lock(summaryMutex);
        summary.holds = holds;
        summary.players = 0;
        for (const auto& [session, member] : members)
            if (member.role == Role::Seat) ++summary.players;
        summary.ended = ended;
    }
    DirectoryRoomsChanged(state);
}

void Room::SendPresence() {
    ServerMessage m;
    m.kind = ServerMessage::Kind::Presence;
    m.name = owner;
    const auto now = SeatClock::now();
    for (const auto& [session, member] : members)
        if (member.role != Role::Seat) ++m.spectators;
    // holds is indexed by the cycle's number, with 0 unused, and m.seats from 0: cycle 3 is
    // holds[3] and m.seats[2].
    for (int cycle = 1; cycle <= 4; ++cycle) {
        const SeatHold& hold = holds[static_cast<std::size_t>(cycle)];
        SeatPresence& seat = m.seats[static_cast<std::size_t>(cycle - 1)];
        if (hold.bot) {
            seat.kind = SeatPresence::Kind::Bot;
            seat.level = hold.level;
        } else if (!hold.name.empty() && !SeatFree(hold, now)) {
            // Here while the connection lasts, Away while the seat is kept for its token. A hold
            // that has run out is not reported, even though its name is still in it.
            seat.kind = hold.here ? SeatPresence::Kind::Here : SeatPresence::Kind::Away;
            seat.name = hold.name;
        }
    }
    ToAll(std::make_shared<const std::string>(ServerMessageLine(m)), LineKind::Lobby);
    Publish();
}

void Room::Chat(const std::shared_ptr<Session>& from, const std::string& text) {
    asio::defer(strand, [self = shared_from_this(), from, text] {
        // The name shown comes from the member, so nobody can speak under a name of their choice,
        // and a session that has left says nothing.
        const auto found = self->members.find(from);
        if (found == self->members.end()) return;
        Log("room " + self->name + ": chat " + found->second.name + ": " + text);
        self->ToAll(std::make_shared<const std::string>(ChatLine(found->second.name, text)),
                    LineKind::Lobby);
    });
}

void Room::FreeSeat(const std::shared_ptr<Session>& by, int seat) {
    asio::defer(strand, [self = shared_from_this(), by, seat] {
        const auto found = self->members.find(by);
        // `seat` must be from 1 to 4, as it indexes holds directly.
        SeatHold& hold = self->holds[static_cast<std::size_t>(seat)];
        if (found == self->members.end()) return;
        const std::string cycle = "cycle " + std::to_string(seat);
        if (!self->IsOwner(found->second))
            return self->NoteTo(by, "only the room's owner may free a cycle");
        if (hold.bot) return self->NoteTo(by, cycle + " is a computer player's: remove it instead");
        if (hold.name.empty()) return self->NoteTo(by, cycle + " is free already");
        Log("room " + self->name + ": " + by->Who() + " freed cycle " + std::to_string(seat) +
            " of " + hold.name);
        // The player keeps the connection and becomes a spectator; Key drops what such a member
        // sends.
        for (auto& [session, member] : self->members)
            if (member.role == Role::Seat && member.seat == seat) {
                member.role = Role::Watch;
                member.seat = 0;  // its token stays its own: an owner still owns the room
            }
        // Clears the token with the name, so the hold no longer knows the one who had the seat.
        hold = {};
        self->SendPresence();
        // The owner may have freed their own cycle, and then watches from now on.
        if (found->second.role != Role::Seat) self->NoteIfOwnerWatches();
    });
}

void Room::HandOver(const std::shared_ptr<Session>& by, const std::string& to) {
    asio::defer(strand, [self = shared_from_this(), by, to] {
        const auto found = self->members.find(by);
        if (found == self->members.end()) return;
        if (!self->IsOwner(found->second))
            return self->NoteTo(by, "only the room's owner may hand it over");
        const Member* next = nullptr;
        std::shared_ptr<Session> whose;
        // Names need not be unique. A seated member replaces a spectator found earlier, while a
        // spectator is taken only when nothing has been found yet.
        for (const auto& [session, member] : self->members)
            if (member.name == to && (!next || member.role == Role::Seat)) {
                next = &member;
                whose = session;
            }
        if (!next) return self->NoteTo(by, "nobody named " + to + " is in the room");
        self->ownerToken = next->token;
        self->owner = next->name;
        Log("room " + self->name + ": " + by->Who() + " handed the room to " + whose->Who());
        self->SendPresence();
        self->NoteIfOwnerWatches();
    });
}

void Room::SeatBot(const std::shared_ptr<Session>& by, int seat,
                   std::optional<seats::Level> level) {
    asio::defer(strand, [self = shared_from_this(), by, seat, level] {
        // A level seats a computer player or changes the one there; none removes it. The checks
        // come first and change nothing, so that a refusal leaves the room as it was.
        const auto found = self->members.find(by);
        if (found == self->members.end() || self->ended) return;
        const std::string cycle = "cycle " + std::to_string(seat);
        if (!self->IsOwner(found->second))
            return self->NoteTo(by, "only the room's owner may seat or remove a computer player");
        SeatHold& hold = self->holds[static_cast<std::size_t>(seat)];
        std::vector<seats::BotSeat>& seated = self->bots;
        if (!level && !hold.bot) return self->NoteTo(by, cycle + " has no computer player");
        if (level && !hold.bot && !SeatFree(hold, SeatClock::now()))
            return self->NoteTo(by, hold.here ? cycle + " is " + hold.name + "'s: free it first"
                                              : cycle + " is kept for " + hold.name +
                                                    ", who left less than a minute ago");
        // SendKey would drop a line when the queue is full. This line must not be lost, or the
        // lobby and the process would disagree about the seat, so the room for it is checked
        // before anything changes.
        if (self->toRoom.size() >= kMaxWaitingKeys)
            return self->NoteTo(by, "the room's program is busy; try again in a moment");
        {
            // A room with no computer player that gets one counts among the rooms with computer
            // players of the owner's address; when its last one leaves, it no longer does.
            const std::lock_guard lock(self->state.mutex);
            // Charged once, when the first computer player comes. A second one, or another level
            // for the first, leaves the count as it is.
            if (level && seated.empty() && self->botsCountFor.empty()) {
                const std::string why = BotRoomRefusal(self->state, by->address);
                if (!why.empty()) return self->NoteTo(by, why);
                CountBotRoom(self->state, by->address);
                self->botsCountFor = by->address;
            }
            // The old entry goes before the new one is added, so a seat has one entry at most:
            // giving cycle 2 another level leaves a list of the same length, which is never seen
            // as empty below.
            std::erase_if(seated, [seat](const seats::BotSeat& b) { return b.seat == seat; });
            if (level) seated.emplace_back(seat, *level);
            // Released from the address that was charged, which may not be the address of whoever
            // removes the player, as the room may have changed owners.
            if (seated.empty() && !self->botsCountFor.empty()) {
                ReleaseBotRoom(self->state, self->botsCountFor);
                self->botsCountFor.clear();
            }
        }
        // Whatever was left of a former player goes too, the token included.
        hold = {};
        if (level) {
            hold.bot = true;
            hold.level = *level;
        }
        Log("room " + self->name + ": " + by->Who() +
            (level ? " seated a computer player (" + std::string(seats::LevelName(*level)) +
                         ") on " + cycle
                   : " removed the computer player of " + cycle));
        // Behind the keys sent before it, so that the room takes them in the order they came.
        self->toRoom.push_back(BotLine(seat, level) + "\n");
        self->WriteNext();
        // After bots has changed, so that a server started again seats the same computer players.
        WriteLive(self->state, *self);
        self->SendPresence();
    });
}

// For one client alone: it goes out as a lobby line with offset 0 and never enters the history.
void Room::NoteTo(const std::shared_ptr<Session>& session, const std::string& text) {
    session->Post([session, line = std::make_shared<const std::string>(NoteLine(text))] {
        session->Deliver(line, LineKind::Lobby, 0);
    });
}

// An owner who watches presses nothing the room takes: only a seated player's keys enter, so
// nothing answers the prompts. It is told so, and what to do, rather than left waiting.
void Room::NoteIfOwnerWatches() {
    for (const auto& [session, member] : members) {
        if (!IsOwner(member) || member.role == Role::Seat) continue;
        // From the second element, as holds[0] belongs to no cycle.
        const bool allBots = std::all_of(holds.begin() + 1, holds.end(),
                                         [](const SeatHold& hold) { return hold.bot; });
        NoteTo(session, allBots ? "every cycle is a computer player's and you watch: a match "
                                  "starts only with a seated player's keys; remove a computer "
                                  "player and join again to take its cycle"
                                : "you own the room but watch it: your keys answer no prompt; "
                                  "join again to take a free cycle, or hand the room to a seated "
                                  "player");
        return;
    }
}

// Takes no lock itself, though it changes state.rooms, the thread's count and the counts by
// address, so the caller must hold state.mutex. It must also know that the name is free, since the
// new room simply takes that entry. On failure it returns null with the reason in `why`, and
// nothing has been counted.
std::shared_ptr<Room> MakeRoom(ServerState& state, const Hello& hello, const std::string& address,
                               std::size_t thread, std::string& why) {
    const auto now = std::chrono::steady_clock::now();
    why = RoomRefusal(state, address, !hello.bots.empty(), now);
    if (!why.empty()) return nullptr;
    // The room's name is checked (letters, digits, _ and -), so the file stays in the folder;
    // one that begins with - gets a _ before it, so that no file name reads as an option.
    const std::string stem = (hello.room.starts_with('-') ? "_" : "") + hello.room;
    std::filesystem::path path;
    // The first try has no number; if that file exists, the next ones end in -2, -3 and so on, so
    // an existing recording is never chosen.
    for (int n = 1;; ++n) {
        path = state.options.roomsDir /
               (stem + "-" + UtcStamp() + (n == 1 ? "" : "-" + std::to_string(n)) + ".rec");
        if (!std::filesystem::exists(path)) break;
    }
    pid_t pid = -1;
    // Made before the process, so that when it fails no process has to be stopped again.
    std::shared_ptr<HistoryFile> history = HistoryFile::Make(state.options.roomsDir);
    const int fd =
        history ? StartProcess(state, {hello.room, path, hello.bots, false, std::nullopt}, pid)
                : -1;
    if (fd < 0) {
        why = "the server cannot make a room now";
        return nullptr;
    }
    auto made = std::make_shared<Room>(state, hello.room, thread, fd, std::move(history));
    made->recordPath = path;
    made->maker = address;
    // Counted only now that the process runs, with the same `now` the refusal was judged by.
    CountRoom(state, address, !hello.bots.empty(), now);
    if (!hello.bots.empty()) made->botsCountFor = address;
    made->pid = pid;
    made->owner = hello.name;
    made->made = static_cast<std::int64_t>(std::time(nullptr));
    made->bots = hello.bots;
    for (const seats::BotSeat& bot : hello.bots) {
        SeatHold& hold = made->holds[static_cast<std::size_t>(bot.seat)];
        hold.bot = true;
        hold.level = bot.level;
    }
    // No summaryMutex is needed yet: the room is not in state.rooms, so no other thread can reach
    // it.
    made->summary.holds = made->holds;
    state.rooms[hello.room] = made;
    ++state.io[thread]->served;
    WriteLive(state, *made);
    Log("room " + hello.room + ": made by " + hello.name + ", recording " + path.string());
    // Posted last, once the fields are set; from then on they belong to the strand.
    asio::post(made->strand, [made] { made->Read(); });
    return made;
}

namespace {

// What a note and the recording it names say of one room.
struct LiveRoom {
    std::string name;
    std::string owner;
    std::string server;  // the one that has it; empty in a note of an older server
    std::filesystem::path recording;
    // The recording's time, not the note's: how lately the room was played decides whether and in
    // what order it is resumed.
    std::filesystem::file_time_type written;
};

// A `live/NAME` note, read as anything on disk is: the names checked, the recording a plain file
// of the rooms folder. Its computer players are its `bots` line's, or (a note without one) the
// recording's `seat N bot LEVEL` lines.
std::optional<LiveRoom> ReadLive(const ServerState& state, const std::filesystem::path& note,
                                 std::vector<seats::BotSeat>& bots) {
    LiveRoom live;
    live.name = note.filename().string();
    // The file's name becomes the room's name again, so it must pass the same check; a `.new` file
    // fails it by its dot.
    if (!ValidName(live.name)) return std::nullopt;
    std::ifstream in(note);
    std::string word, value, file, botsWord;
    // Words it does not know are skipped, and of a word given twice the last counts.
    while (in >> word >> value) {
        if (word == "recording") file = value;
        if (word == "owner") live.owner = value;
        if (word == "server") live.server = value;
        if (word == "bots") botsWord = value;
    }
    // A bare file name, with no slash and no leading dot, cannot lead out of the rooms folder.
    if (!ValidName(live.owner) || file.empty() || file.find('/') != std::string::npos ||
        file.starts_with('.') || !file.ends_with(".rec"))
        return std::nullopt;
    live.recording = state.options.roomsDir / file;
    std::error_code failed;
    if (!std::filesystem::is_regular_file(live.recording, failed)) return std::nullopt;
    live.written = std::filesystem::last_write_time(live.recording, failed);
    if (failed) return std::nullopt;
    // The computer players now; a note of an older server has none, and its room the header's.
    if (!botsWord.empty() && ParseBots(botsWord, bots)) return live;
    // A list that failed to parse may have left some entries behind.
    bots.clear();
    std::ifstream recording(live.recording);
    std::string line, why;
    // The seats stand before the first key, so reading stops at an `enter` line, at a line that
    // does not parse, or after 16 lines, however long the recording is.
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

// Gathers the notes first and starts processes only afterwards, since the order and the limit need
// the whole list. Run calls it before the io threads start, so what it posts waits until then.
void ResumeRooms(ServerState& state) {
    std::error_code failed;
    std::vector<std::pair<LiveRoom, std::vector<seats::BotSeat>>> found;
    std::size_t others = 0;
    // Without a live folder the iterator is at its end from the start, and nothing is resumed.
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
        // Another server's room, in a rooms folder they share, is its own to resume.
        if (!live->server.empty() && live->server != state.serverName) {
            ++others;
            continue;
        }
        found.emplace_back(*live, std::move(bots));
    }
    if (others != 0)
        Log(std::to_string(others) + " live room" + (others == 1 ? "" : "s") +
            " of other servers in " + LiveFolder(state).string() + ": left to them");
    // Newest first, so that when there are more than kMaxResumed, the rooms played last are the
    // ones taken up.
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.first.written > b.first.written; });
    const auto oldest = std::filesystem::file_time_type::clock::now() - state.options.resumeWithin;
    std::size_t resumed = 0;
    for (auto& [live, bots] : found) {
        // The first reason that applies is kept, and a room with one gets neither history nor
        // process, so the test of fd below catches both refusals and failures.
        std::string why;
        if (live.written < oldest)
            why = "its recording was last written more than " +
                  std::to_string(state.options.resumeWithin.count()) + " s ago";
        else if (!EndsInCut(live.recording))
            why = "its recording ends whole: its program had ended";
        else if (resumed >= kMaxResumed)
            why = "the server resumes " + std::to_string(kMaxResumed) + " rooms at most";
        pid_t pid = -1;
        std::shared_ptr<HistoryFile> history =
            why.empty() ? HistoryFile::Make(state.options.roomsDir) : nullptr;
        const int fd =
            history
                ? StartProcess(state, {live.name, live.recording, bots, true, std::nullopt}, pid)
                : -1;
        if (fd < 0) {
            if (why.empty()) why = "the server cannot start it";
            Log("room " + live.name + ": not resumed, " + why);
            // The note goes, so the next start does not try again. The recording stays, but no
            // longer counts as live when the folder is pruned.
            RemoveLive(state, live.name);
            continue;
        }
        ++resumed;
        std::size_t thread = 0;
        {
            const std::lock_guard lock(state.mutex);
            // Chosen for each room in turn: the counts already include the rooms resumed before
            // it, which spreads them over the threads.
            thread = QuietestThread(state);
        }
        // No maker is set and CountRoom is not called, so a resumed room weighs on no address's
        // limit.
        auto room = std::make_shared<Room>(state, live.name, thread, fd, std::move(history));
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
        room->summary.holds = room->holds;
        {
            const std::lock_guard lock(state.mutex);
            state.rooms[live.name] = room;
            ++state.io[thread]->served;
        }
        Log("room " + live.name + ": resumed from " + live.recording.filename().string());
        // Nobody is in the room yet, so its empty time starts at once, and it ends if none of its
        // clients comes back.
        asio::post(room->strand, [room] {
            room->Read();
            room->WaitWhileEmpty();
        });
    }
}

// Takes the notes of other servers too, unlike ResumeRooms: pruning a shared folder must spare
// their recordings as well.
std::set<std::filesystem::path> LiveRecordings(const ServerState& state) {
    std::set<std::filesystem::path> live;
    std::error_code failed;
    for (const auto& entry : std::filesystem::directory_iterator(LiveFolder(state), failed)) {
        std::vector<seats::BotSeat> bots;
        if (const std::optional<LiveRoom> room = ReadLive(state, entry.path(), bots))
            live.insert(room->recording);
    }
    return live;
}

std::filesystem::path DefaultRoomsDir() {
    // A relative XDG_STATE_HOME is passed over, as the rooms would then move with the working
    // directory. Only when HOME is missing too is a relative folder used.
    if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && state[0] == '/')
        return std::filesystem::path(state) / "brimvolt" / "rooms";
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != 0)
        return std::filesystem::path(home) / ".local" / "state" / "brimvolt" / "rooms";
    return "rooms";
}

}  // namespace net::server
