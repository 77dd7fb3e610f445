// Joining a room: the connection to the server and the live replay of its stream, for any
// desktop host (brimvolt-headless, the window).
//
// A host joins before it runs the program:
//
//   net::client::Join(options, error)           // connect, hello, welcome (or a refusal)
//   net::client::WaitForHeader(header, error)   // the room's recording header: clock, cpu, seats
//   moments::Reset(...); moments::JoinSession(header);   // the room's start and processor
//   net::client::InstallSource();               // the stream becomes the key entry's source
//   RunProgram();
//
// and at its host calls does what it does for a replay (BeginCall, EnterPosted, ...): EnterPosted
// then blocks until the stream covers the call, and enters its entries exactly there. Blocked for
// a key, it asks WaitInBlock what comes next. Keys the player presses go to the server with
// SendKey; they come back in the stream like everyone else's. A host that shows pictures asks
// PlayoutDeadline when a wait should end (the jitter buffer), or whether to fast-forward.
//
// The connection runs on a thread of its own; everything but SendKey, State and Close belongs to
// the program's thread. What the stream holds and what it decides (its checks, the jitter buffer)
// is net/live_replay.h's, which the page's client shares.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "net/live_replay.h"
#include "net/protocol.h"
#include "recording/recording.h"

namespace net::client {

struct JoinOptions {
    Address address;
    std::string name;  // a seat and the ownership come back to the same name
    Role role = Role::Player;
    int seat = 0;                      // 1 to 4 with Role::Seat
    std::vector<seats::BotSeat> bots;  // seated by the room's maker only
    std::string recordPath;            // the stream's recording, written as it comes ("": none)
    std::chrono::milliseconds timeout{10000};  // to connect and be welcomed
};

// Connects, says hello and waits for the welcome. False with `error` (a sentence for the player)
// when the server cannot be reached or refuses; `refused` tells which.
bool Join(const JoinOptions& options, std::string& error, bool* refused = nullptr);

// Waits for the room's recording header (it comes first); false when the stream ended first.
bool WaitForHeader(recording::Header& header, std::string& error);

// The live replay as the key entry's source (after key_entry::Reset), from the stream's start.
void InstallSource();

// Any thread: a key press for the server.
void SendKey(const key_entry::Entry& entry);

// Blocked for a key at `call`, the clock at `clockMs`: waits up to `timeout` for the stream. The
// host then moves the clock to the step's (SetClock) and calls EnterPosted. Throws StreamStopped
// when the stream has ended or cannot go on.
struct BlockStep {
    enum class Kind : std::uint8_t { Entry, Clock };
    Kind kind = Kind::Clock;
    std::uint64_t clockMs = 0;  // Entry: the next entry's clock; Clock: the server's clock now
};
BlockStep WaitInBlock(std::uint64_t call, std::uint64_t clockMs, std::chrono::milliseconds timeout);

// Pacing, for a host that shows pictures: whether the program is so far behind the stream's edge
// that it should run without waits, pictures or sound; and otherwise when a wait of `ms` that
// ends at program clock `clockMs` should end, after the previous one ended at `previous`.
bool FastForwarding(std::uint64_t clockMs);
std::chrono::steady_clock::time_point PlayoutDeadline(
    std::uint64_t clockMs, std::uint32_t ms, std::chrono::steady_clock::time_point previous);

// Where the connection stands, in words: why the server refused us or went away.
using State = live::State;
std::string StateText();
// The client's role as the server granted it.
Role GrantedRole();

// Thrown on the program's thread (from EnterPosted or WaitInBlock) when the stream ended before the
// program did, or the picture disagreed with the server's (`restart`): the host ends or starts
// again.
struct StreamStopped {
    bool restart = false;
};

// From a signal handler: the program's thread stops waiting for the stream (StreamStopped).
void Interrupt();

// Waits up to `timeout` for the stream's end (so that the recording is whole), then closes the
// connection and the recording. False when writing the recording failed.
bool Close(std::chrono::milliseconds timeout = std::chrono::milliseconds(3000));

}  // namespace net::client
