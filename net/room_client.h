// A client of a room, whatever carries its lines: the hello, the live replay of the room's stream
// as the key entry's source, its hash checks, the block for a key that follows the room's clock,
// the jitter buffer, fast-forward, the decision to start again, and the keys pressed here going
// to the room. One thread, no connection and no clock of its own, so that the desktop client
// (net/client.cpp, Boost.Beast on a thread of its own) and the page (hosts/browser/online.cpp, the
// browser's WebSocket) are the same client.
//
// A transport gives the core its lines (Take, with when each came, and Lost when the connection
// ends) on the program's thread (or under a lock of its own, one thread at a time), and sends
// what the core hands it. The core never waits: where
// the program must wait for the stream (the welcome, a call's coverage, a block for a key), the
// transport waits in its own way (a condition variable, a suspended page) until the core's
// answer changes:
//
//   Begin(transport); ... the transport connects and sends HelloLine(options) ...
//   while (!Answered() && ...) wait for a line;       Header(header, error, refused)
//   key_entry::Reset(); key_entry::SetStartTimeOfDay(header.startHundredths); InstallSource();
//   at each host call: while (!Passes(now)) wait;     then EnterPosted, then Stopped()?
//   blocked for a key: InBlock(call, clock), waiting while it says None.
//
// Keys pressed here go through key_entry::Press, which in a room hands them to the transport.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "keyentry/key_entry.h"
#include "net/live_replay.h"
#include "net/protocol.h"
#include "net/run_ahead.h"
#include "recording/recording.h"

namespace net::room_client {

// A client whose picture keeps differing from the room's starts again this many times at most.
inline constexpr int kMostRestarts = 3;

// Who joins, and how.
struct JoinOptions {
    Address address;
    std::string name;
    Role role = Role::AnySeat;         // Player: the lowest free cycle, else watch
    int seat = 0;                      // 1 to 4 with Role::Seat
    std::vector<seats::BotSeat> bots;  // seated by the room's maker only
    std::string token;                 // a seat's token from an earlier run: the seat comes back
};

// The name a client takes when it is given none: the login name (`login`, or a word of the role's
// when it is not a usable name) with the seat asked for, or, without a seat, with `tag`, a number
// of this client's own (the desktop's process id, which a restart keeps; a random one in the
// page), so that two clients on one account are two players and neither takes the other's
// connection. Shortened to the protocol's limit.
std::string DefaultName(std::string_view login, Role role, int seat, std::uint32_t tag);

// The hello that joins with `options`, with the seat's token the server gave this client (once it
// has: a client that starts again keeps its seat), else the options' own.
std::string HelloLine(const JoinOptions& options);
// The token the server gave this client for its seat ("": none yet), to keep for a later run.
const std::string& Token();

// The lobby: who is in the room and what they said, in lines for the player ("alice owns the
// room", "cycle 2: ben (away)", "ben: hello"). NewLobbyLines gives the lines since it was last
// asked: the whole presence when it changed, and each chat line that came.
std::vector<std::string> PresenceLines(const ServerMessage& presence);
std::vector<std::string> NewLobbyLines();
// A line of the stream's chat as the lobby shows it: "ben: hello", or a note of the room's to this
// client, "the room: only the room's owner may do that" (no name has a space).
std::string SaidLine(const std::pair<std::string, std::string>& said);

// What a player typed in a lobby, as the line for the server: `/free N`, `/owner NAME`,
// `/bot N LEVEL` and `/bot N off` (the owner's, which the server refuses anyone else with a
// note), any other text a chat line. Nothing, with `why` (a sentence for the player), for a blank
// line, a command that is not one, or a chat line the protocol does not take (too long, or not
// printable).
std::optional<std::string> TypedLine(std::string_view typed, std::string& why);

// What a transport does for the core, on the program's thread.
struct Transport {
    void (*send)(const std::string& line) = nullptr;  // one line to the server
    void (*close)() = nullptr;                        // the connection must end (unreadable)
    // A line of the room's recording as it came (the client's --record), or null.
    void (*keep)(const std::string& line) = nullptr;
};

// A new stream, not yet connected.
void Begin(const Transport& transport);

// From the transport: a message from the server that came at `nowMs` on its monotonic clock, and
// the connection's end (`text` says why, for the player).
void Take(const std::string& line, double nowMs);
void Lost(const std::string& text);

// Where the stream stands; Waiting: more may come (Connecting or Live).
const live::Stream& Stream();
bool Waiting();

// Joining: Answered once the header is whole or the stream stopped before it; then Header gives
// the room's recording header, or false with `error` (a sentence for the player) and `refused`.
bool Answered();
bool Header(recording::Header& header, std::string& error, bool& refused);

// After key_entry::Reset: the live replay becomes the key entry's source from the stream's start
// (the header's start and processor class go to moments::JoinSession), and the keys pressed here
// (key_entry::Press) go to the room. `enterDue` replaces the core's own EnterDue, for a transport
// that waits inside it. `runAhead`: a seated player's copy runs ahead of the room in a match
// (net/run_ahead.h; the host then drives moments::rollback with AtTick and AfterLoad below).
void InstallSource(void (*enterDue)(const key_entry::Moment& now) = nullptr, bool runAhead = false);

// Whether the program may pass the host call at `now`: the stream covers it, or nothing more will
// come (the transport waits otherwise). After Passes, EnterDue enters the call's entries when the
// stream covers it; Stopped then says whether the program must stop there.
bool Passes(const key_entry::Moment& now);
void EnterDue(const key_entry::Moment& now);
enum class Stop : std::uint8_t { None, Ended, Apart, Behind };
// Ended: the stream stopped before covering the call; Apart: the program went apart from the
// room's (its picture disagreed, the server is told; or the room passed a block for a key with no
// entry for it), and starts again; Behind: running ahead, it went past news it could not go back
// for (a match's end came first, or the news was older than the ticks kept), and starts again
// without counting it as a disagreement.
Stop Stopped();

// Blocked for a key at `call` with the clock at `clockMs`: what the stream says comes next. None:
// nothing yet, the transport waits (after a wait of its own that ended with nothing, `waited`
// moves the clock with the room's); Clock: the clock moves to `clockMs` (an entry's, or the room's
// as it runs), then the host calls EnterPosted; Stop: Stopped says why.
struct BlockStep {
    enum class Kind : std::uint8_t { None, Clock, Stop };
    Kind kind = Kind::None;
    std::uint64_t clockMs = 0;
};
BlockStep InBlock(std::uint64_t call, std::uint64_t clockMs, bool waited = false);

// Pacing, for a host that shows pictures (net/live_replay.h).
bool FastForwarding(std::uint64_t clockMs);
double PlayoutDeadline(std::uint64_t clockMs, std::uint32_t ms, double previousMs);

// Running ahead (InstallSource's `runAhead`), on the program's thread:
// a key pressed here (the transport hands over what the devices pressed);
void PressHere(const key_entry::Entry& entry);
// at the start of a tick run the first time (0: a block for a key), with the rollbacks the host
// could not make so far: the moment to go back before, if any (moments::rollback::Request);
std::optional<key_entry::Moment> AtTick(std::uint64_t tick, std::uint64_t tooOld);
// at the block for a key after a match, which begins at `next`: Wait while nothing is known (the
// transport waits), Confirmed once the stream covers it with no news of the match, News with the
// earliest moment of the match that news came of, to go back before (moments::rollback::GoBack);
struct MatchEnd {
    enum class Kind : std::uint8_t { Wait, Confirmed, News };
    Kind kind = Kind::Wait;
    key_entry::Moment at;
};
MatchEnd EndOfMatch(const key_entry::Moment& next);
// after the program went back to a tick's start with this timeline place;
void AfterLoad(const key_entry::Place& place);
// now and then, with the transport's clock: a ping for the round trip;
void KeepTime(double nowMs);
// after a Stop::Behind, when the host starts its program again in place (it put back the state
// the program began with): the stream from its start again, run without waits or pictures until
// it reaches the room (Catching);
void StartOverInPlace();
bool Catching(std::uint64_t clockMs);
// whether it runs ahead now, and its figures.
bool Ahead();
run_ahead::Figures AheadFigures();

// The role the server granted; whether keys pressed here go to the room.
Role GrantedRole();

// A key pressed here, as the room takes it: nothing for a spectator or once the stream stopped.
std::optional<std::string> KeyLineFor(const key_entry::Entry& entry);

// Why the stream stopped, for the player, and the exit status that says it.
std::string StoppedText();
int StoppedStatus();

}  // namespace net::room_client
