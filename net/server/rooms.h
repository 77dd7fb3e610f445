// The rooms by name and their processes: each room's program runs in a process of its own, whose
// lines (the recording's, `at`, `hash`, `end`) the room passes on to every client in it and keeps
// for late joiners, and to which it passes the clients' keys.
//
// A room's recording is its state. While a room lives, the rooms folder's `live/NAME` names its
// recording and owner; a process that dies is started again from the recording (a few times, then
// the room is given up), and a server started again resumes the rooms named there.
#pragma once

// Boost 1.74's asio uses std::exchange without including <utility> under C++20.
#include <utility>

#include <sys/types.h>

#include <array>
#include <boost/asio.hpp>
#include <chrono>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "net/protocol.h"
#include "net/server/seat_policy.h"
#include "net/server/state.h"

namespace net::server {

struct Room : std::enable_shared_from_this<Room> {
    ServerState& state;
    std::string name;
    std::filesystem::path recordPath;
    std::string maker;      // the address that made it
    bool withBots = false;  // made with computer players
    bool played = false;    // a cycle's key entered: a match was played, and the recording is kept
    pid_t pid = -1;
    boost::asio::posix::stream_descriptor pipe;
    boost::asio::streambuf incoming;
    std::deque<std::string> toRoom;  // key lines for the room's process
    History history = std::make_shared<std::vector<Line>>();
    Line lastAt;
    // The owner is whoever holds the owner's token (its seat's, or a spectator's own); `owner`
    // is its name, for the lobby.
    std::string owner;
    std::string ownerToken;
    SeatHolds holds;
    std::set<std::shared_ptr<Session>> sessions;
    boost::asio::steady_timer emptyTimer;
    bool ended = false;     // the program ended (`end` came)
    std::int64_t made = 0;  // when, in seconds since 1970
    std::vector<seats::BotSeat> bots;
    bool forGood = false;  // ended by the server: nothing to resume
    // Restarts of the process within the last minute, counted from `firstDeath`.
    int deaths = 0;
    std::chrono::steady_clock::time_point firstDeath{};
    // After a restart, the lines of `history` the new process has replayed again: those are not
    // sent twice. None: every line is new.
    std::optional<std::size_t> replayed;
    int generation = 0;  // of the process, so that a write to one gone is not taken for the next's
    bool keyWriting = false;

    Room(ServerState& shared, int fd);
    // Passes a key line (RoomKeyLine) to the room's process.
    void SendKey(const std::string& line);
    // Welcomes `session`, which then catches up on the room's history at its own pace; one of the
    // same name is replaced.
    void Attach(const std::shared_ptr<Session>& session);
    // A room left empty ends after the empty timeout.
    void Detach(const std::shared_ptr<Session>& session);
    // Reads the process's lines until it closes its end.
    void Read();

    // The empty timeout starts.
    void WaitWhileEmpty();
    bool IsOwner(const Session& session) const;
    // The lobby's messages, to everyone in the room: who is here (on every change) and a chat
    // line (logged with the room, never recorded).
    void SendPresence();
    void Chat(const Session& from, const std::string& text);
    // The owner's: frees a person's cycle (its person, if here, watches), hands the ownership to
    // someone here.
    void FreeSeat(const Session& by, int seat);
    void HandOver(const Session& by, const std::string& name);

  private:
    void PassOwnership();
    void OnLine(const std::string& line);
    bool Replayed(const std::string& line);
    void Finished();
    bool Restart(int status);
    void WriteNext();
};

// Starts the room `hello` names in a process of its own, recording into the rooms folder, and
// registers it as made by `address`; none, with `why`, when the server cannot or the address
// may not make another now.
std::shared_ptr<Room> MakeRoom(ServerState& state, const Hello& hello, const std::string& address,
                               std::string& why);

// At start: the rooms that were live when the server stopped, whose recordings were written to
// within `options.resumeWithin`, newest first and at most kMaxResumed, go on from their
// recordings. The others are given up.
void ResumeRooms(ServerState& state);
inline constexpr std::size_t kMaxResumed = 200;

}  // namespace net::server
