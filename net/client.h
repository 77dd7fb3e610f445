// Joining a room from a desktop host (brimvolt-headless, the window): the room's client
// (net/room_client.h) over a WebSocket of Boost.Beast.
//
// A host joins before it runs the program:
//
//   net::client::Join(options, error)           // connect, hello, welcome (or a refusal)
//   net::client::WaitForHeader(header, error)   // the room's recording header: clock, cpu, seats
//   key_entry::Reset(); key_entry::SetStartTimeOfDay(header.startHundredths);
//   net::client::InstallSource();               // the stream becomes the key entry's source
//   RunProgram();
//
// and at its host calls does what it does for a replay (BeginCall, EnterPosted, ...): EnterPosted
// then blocks until the stream covers the call, and enters its entries exactly there. Blocked for
// a key, it asks WaitInBlock what comes next. Keys pressed here (key_entry::Press, or SendKey) go
// to the server; they come back in the stream like everyone else's. A host that shows pictures
// asks PlayoutDeadline when a wait should end (the jitter buffer), or whether to fast-forward.
//
// The connection runs on a thread of its own, which only hands what came to the program's thread;
// everything but SendKey and Interrupt belongs to the program's thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "net/live_replay.h"
#include "net/protocol.h"
#include "net/room_client.h"
#include "recording/recording.h"

namespace net::client {

struct JoinOptions : room_client::JoinOptions {
    std::string recordPath;  // the stream's recording, written as it comes ("": none)
    std::chrono::milliseconds timeout{10000};  // to connect and be welcomed
    // The lobby's lines (room_client::NewLobbyLines) as they come, on the program's thread.
    void (*lobby)(const std::string& line) = nullptr;
};

// The name of a client given none: the login name's (room_client::DefaultName), tagged with this
// process's id, which a restart keeps.
std::string DefaultName(Role role, int seat);

// Connects, says hello and waits for the welcome. False with `error` (a sentence for the player)
// when the server cannot be reached or refuses; `refused` tells which.
bool Join(const JoinOptions& options, std::string& error, bool* refused = nullptr);

// What the welcome granted: the role, the seat, the ownership and the seat's token.
struct Welcome {
    Role role = Role::AnySeat;
    int seat = 0;
    bool owner = false;
    std::string token;
};
Welcome Welcomed();

// Waits for the room's recording header (it comes first); false when the stream ended first.
bool WaitForHeader(recording::Header& header, std::string& error);

// The live replay as the key entry's source (after key_entry::Reset), from the stream's start.
// `runAhead`: a seated player's copy runs ahead of the room in a match (net/run_ahead.h); the
// host drives moments::rollback with AtTick and AfterLoad.
void InstallSource(bool runAhead = false);
// room_client's AtTick, AfterLoad and figures, under the client's lock, on the program's thread.
std::optional<key_entry::Moment> AtTick(std::uint64_t tick, std::uint64_t tooOld);
void AfterLoad(const key_entry::Place& place);
run_ahead::Figures AheadFigures();
bool Ahead();
// At the block for a key after a match, which begins at `next`: waits until room_client's
// EndOfMatch knows, and gives the moment to go back before, if any.
std::optional<key_entry::Moment> NewsOfMatch(const key_entry::Moment& next);
// After a StreamStopped that is not `counted`, on the program's thread: the stream from its start
// again, for a program started again in place with the state it began with.
void StartOverInPlace();

// Any thread: a key press for the server (nothing for a spectator). After InstallSource,
// key_entry::Press sends here.
void SendKey(const key_entry::Entry& entry);
// Any thread: a key for the server stamped with the moment it is meant for, which the room holds
// it until (a script's keys, sent ahead of their time).
void SendStampedKey(const key_entry::Entry& entry, const KeyStamp& stamp);

// Any thread: a lobby's line for the server (room_client::TypedLine's), once the stream is live;
// false when it could not go.
bool SendLine(const std::string& line);

// Blocked for a key at `call`, the clock at `clockMs`: waits up to `timeout` for the stream. The
// host then moves the clock to the step's (SetClock) and calls EnterPosted. Throws StreamStopped
// when the stream has ended or cannot go on.
struct BlockStep {
    std::uint64_t clockMs = 0;  // the next entry's clock, or the server's clock now
};
BlockStep WaitInBlock(std::uint64_t call, std::uint64_t clockMs, std::chrono::milliseconds timeout);

// Pacing, for a host that shows pictures: whether the program is so far behind the stream's edge
// that it should run without waits, pictures or sound; and otherwise when a wait of `ms` that
// ends at program clock `clockMs` should end, after the previous one ended at `previous`.
bool FastForwarding(std::uint64_t clockMs);
std::chrono::steady_clock::time_point PlayoutDeadline(
    std::uint64_t clockMs, std::uint32_t ms, std::chrono::steady_clock::time_point previous);

// Why the connection stopped: the server's words when it refused us, or why it went away.
std::string StateText();
// Whether the server refused us, at the hello or later (the room closed, a flood): StateText is
// then its reason and sentence (net::RefusalSentence makes one sentence of them).
bool Refused();
// The client's role as the server granted it.
Role GrantedRole();

// Thrown on the program's thread (from EnterPosted or WaitInBlock) when the stream ended before the
// program did, or the picture disagreed with the server's (`restart`): the host ends or starts
// again.
struct StreamStopped {
    bool restart = false;
    bool counted = true;  // a restart for a picture that disagreed (not for running ahead)
};

// After a StreamStopped without `restart`: whether the stream was lost in a way a new connection
// may mend (the connection broke, or the server said `refused restart`: the room goes on when it
// is back) and this client may try, within BRIMVOLT_RECONNECT_SECONDS (default 30; 0: never)
// of the loss and kMostReconnects times a run. The process then starts again, and its Join tries
// again with backoff until that time has passed; the new stream fast-forwards to the room.
bool MayReconnect();
inline constexpr int kMostReconnects = 20;

// After a StreamStopped with `restart`: whether this process may start again (it counts its
// restarts in its environment, which an exec keeps); false after room_client::kMostRestarts.
bool MayStartAgain();

// From a signal handler: the program's thread stops waiting for the stream (StreamStopped).
void Interrupt();

// Waits up to `timeout` for the stream's end (so that the recording is whole), then closes the
// connection and the recording. False when writing the recording failed.
bool Close(std::chrono::milliseconds timeout = std::chrono::milliseconds(3000));

}  // namespace net::client
