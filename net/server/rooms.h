// The rooms by name and their processes: each room's program runs in a process of its own, whose
// lines (the recording's, `at`, `hash`, `end`) the room passes on to every client in it and keeps
// for late joiners, and to which it passes the clients' keys.
#pragma once

// Boost 1.74's asio uses std::exchange without including <utility> under C++20.
#include <utility>

#include <sys/types.h>

#include <array>
#include <boost/asio.hpp>
#include <deque>
#include <memory>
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
    pid_t pid = -1;
    boost::asio::posix::stream_descriptor pipe;
    boost::asio::streambuf incoming;
    std::deque<std::string> toRoom;  // key lines for the room's process
    std::vector<Line> history;       // recording and hash lines, for late joiners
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

    Room(ServerState& shared, int fd);
    // Passes a key line (RoomKeyLine) to the room's process.
    void SendKey(const std::string& line);
    // Welcomes `session` and sends it the room's history; one of the same name is replaced.
    void Attach(const std::shared_ptr<Session>& session);
    // A room left empty ends after the empty timeout.
    void Detach(const std::shared_ptr<Session>& session);
    // Reads the process's lines until it closes its end.
    void Read();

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
    void Finished();
    void WriteNext();
};

// Starts the room `hello` names in a process of its own, recording into the rooms folder, and
// registers it; none, with `why`, when the server cannot.
std::shared_ptr<Room> MakeRoom(ServerState& state, const Hello& hello, std::string& why);

}  // namespace net::server
