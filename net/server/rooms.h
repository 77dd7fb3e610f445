// The rooms by name and their processes: each room's program runs in a process of its own, whose
// lines (the recording's, `at`, `hash`, `end`) the room passes on to every client in it and keeps
// for late joiners, and to which it passes the clients' keys.
//
// A room's recording is its state. While a room lives, the rooms folder's `live/NAME` names its
// recording and owner; a process that dies is started again from the recording (a few times, then
// the room is given up), and a server started again resumes the rooms named there.
//
// Threads: a room has a strand of its own, on which all its work runs; a connection is reached
// from it only through Session::Post, and the other threads read it only through `summary`.
#pragma once

// Boost 1.74's asio uses std::exchange without including <utility> under C++20.
#include <utility>

#include <sys/types.h>

#include <array>
#include <atomic>
#include <boost/asio.hpp>
#include <chrono>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "net/protocol.h"
#include "net/server/history.h"
#include "net/server/seat_policy.h"
#include "net/server/state.h"

namespace net::server {

// One client in a room, as the room knows it: what its seat and ownership are decided by.
struct Member {
    std::string name;
    Role role = Role::AnySeat;
    int seat = 0;       // 1 to 4 for Role::Seat, else 0
    std::string token;  // its seat's, or its own as a spectator
    std::chrono::steady_clock::time_point joined{};
};

// What the room directory and GET /rooms read of a room, from any thread.
struct RoomSummary {
    SeatHolds holds;
    int players = 0;
    bool ended = false;
};

struct Room : std::enable_shared_from_this<Room> {
    ServerState& state;
    // Set before the room is shared, and never changed.
    std::string name;
    std::size_t thread = 0;  // of state.io: its strand's, and its clients' once they name it
    std::filesystem::path recordPath;
    std::string maker;      // the address that made it
    std::int64_t made = 0;  // when, in seconds since 1970
    // The room's process; any thread may signal it (the listener at a stop), the strand sets it.
    std::atomic<pid_t> pid = -1;

    // Everything below is the room's strand's: the other threads reach a room through the
    // calls that post to it (Join, Key, Chat, FreeSeat, HandOver, SeatBot, Leave).
    boost::asio::strand<boost::asio::io_context::executor_type> strand;
    boost::asio::posix::stream_descriptor pipe;
    boost::asio::streambuf incoming;
    std::deque<std::string> toRoom;  // key lines for the room's process
    std::shared_ptr<HistoryFile> history;
    bool historyFull = false;  // at its limit: no late joiners
    Line lastAt;
    bool played = false;  // a cycle's key entered: a match was played, and the recording is kept
    // The owner is whoever holds the owner's token (its seat's, or a spectator's own); `owner`
    // is its name, for the lobby.
    std::string owner;
    std::string ownerToken;
    SeatHolds holds;
    // The computer players seated now (the hello that made the room, the owner's `bot` since),
    // and the address among whose rooms with computer players the room counts (empty: none).
    std::vector<seats::BotSeat> bots;
    std::string botsCountFor;
    std::map<std::shared_ptr<Session>, Member> members;
    boost::asio::steady_timer emptyTimer;
    bool ended = false;    // the program ended (`end` came)
    bool closed = false;   // Finished: it takes no one any more
    bool forGood = false;  // ended by the server: nothing to resume
    // Restarts of the process within the last minute, counted from `firstDeath`.
    int deaths = 0;
    std::chrono::steady_clock::time_point firstDeath{};
    // After a restart, the offset in the history up to which the new process has replayed its
    // lines again: those are not sent twice. None: every line is new.
    std::optional<std::uint64_t> replayed;
    int generation = 0;  // of the process, so that a write to one gone is not taken for the next's
    bool keyWriting = false;

    std::mutex summaryMutex;  // taken after state.mutex, never before it
    RoomSummary summary;

    // On the io thread `on` (of state.io), for its life.
    Room(ServerState& shared, const std::string& named, std::size_t on, int fd,
         std::shared_ptr<HistoryFile> file);

    // From a connection's strand: each defers to the room's (as Session::Post does).
    // The seat `hello` gets (the room just made for it: `isNew`); the connection is welcomed
    // and catches up on the history, or is refused.
    void Join(const std::shared_ptr<Session>& session, const Hello& hello, bool isNew);
    void Key(const std::shared_ptr<Session>& session, const key_entry::Entry& key,
             const std::optional<KeyStamp>& stamp);
    void Chat(const std::shared_ptr<Session>& session, const std::string& text);
    // The owner's: frees a person's cycle (its person, if here, watches), hands the ownership to
    // someone here.
    void FreeSeat(const std::shared_ptr<Session>& session, int seat);
    void HandOver(const std::shared_ptr<Session>& session, const std::string& name);
    // The owner's: a computer player of `level` on a free cycle (or in place of one there), or
    // the one there gone (no level); it plays from the room's next moment outside a match on.
    void SeatBot(const std::shared_ptr<Session>& session, int seat,
                 std::optional<seats::Level> level);
    // A room left empty ends after the empty timeout.
    void Leave(const std::shared_ptr<Session>& session);
    // At the server's stop: a room with people in it goes on when the server starts again.
    void Stop();

    // On the strand.
    // Reads the process's lines until it closes its end.
    void Read();
    // The empty timeout starts.
    void WaitWhileEmpty();
    bool IsOwner(const Member& member) const;
    // The room directory's view of the room, brought up to date.
    void Publish();

  private:
    void Attach(const std::shared_ptr<Session>& session, Member member);
    void Detach(const std::shared_ptr<Session>& session);
    void SendKey(const std::string& line);
    // The lobby's messages, to everyone in the room: who is here (on every change) and a chat
    // line (logged with the room, never recorded).
    void SendPresence();
    // A sentence for one client alone: why the room did not do what it asked, or what it waits
    // for (an owner who watches, whose keys start nothing).
    void NoteTo(const std::shared_ptr<Session>& session, const std::string& text);
    void NoteIfOwnerWatches();
    void ToAll(const Line& line, LineKind kind, std::uint64_t end = 0);
    void PassOwnership();
    void OnLine(const std::string& line);
    bool Replayed(const std::string& line);
    void Finished();
    bool Restart(int status);
    void WriteNext();
};

// Starts the room `hello` names in a process of its own, recording into the rooms folder, served
// on the io thread `thread`, and registers it as made by `address`; none, with `why`, when the
// server cannot or the address may not make another now. The caller holds state.mutex.
std::shared_ptr<Room> MakeRoom(ServerState& state, const Hello& hello, const std::string& address,
                               std::size_t thread, std::string& why);

// At start: the rooms that were live when the server stopped, whose recordings were written to
// within `options.resumeWithin`, newest first and at most kMaxResumed, go on from their
// recordings. The others are given up. Only the rooms this server noted there (by its name and
// port, state.serverName) are its own: another server's, in a rooms folder they share, are left to
// it.
void ResumeRooms(ServerState& state);
inline constexpr std::size_t kMaxResumed = 200;

// The recordings the notes in `live/` name, this server's and any other's: pruning keeps them.
std::set<std::filesystem::path> LiveRecordings(const ServerState& state);

}  // namespace net::server
