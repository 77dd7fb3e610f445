// The live replay of a room's stream, as every client plays it (docs/network-protocol.md): what
// has come from the server, how far the program has taken it, whether its picture agrees, and
// when its waits should end. No connection, no threads and no clock of its own: the desktop
// client (net/client.cpp) calls it under its lock from two threads, the page (hosts/browser)
// from its one, each with the milliseconds of its own monotonic clock.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "keyentry/key_entry.h"
#include "net/protocol.h"
#include "platform/devices/video.h"
#include "recording/recording.h"

namespace net::live {

// Pacing: how far behind the stream's edge a program fast-forwards.
inline constexpr std::uint64_t kFastForwardMs = 1000;
// The chat lines a client keeps.
inline constexpr std::size_t kChatKept = 20;

// Where the connection stands. Ended: the room's program ended (`endCode`); Refused and Lost:
// the server refused the hello or went away (`text` says why).
enum class State : std::uint8_t { Connecting, Live, Ended, Refused, Lost };

// When each `at` came: (local ms, local ms - its clock), for the last few seconds.
struct Arrivals {
    static constexpr std::size_t kMost = 1024;
    std::array<std::pair<double, double>, kMost> ring{};
    std::size_t first = 0;
    std::size_t count = 0;
};

struct Stream {
    State state = State::Connecting;
    bool welcomed = false;
    bool refused = false;  // the server said no, at the hello or later
    std::string text;      // why it refused (the server's words) or went away
    int endCode = 0;
    Role role = Role::AnySeat;
    int seat = 0;
    bool owner = false;  // the welcome's
    // The seat's token, from the welcome: a new connection takes the seat back with it.
    std::string token;
    // The lobby: who is in the room (the latest `presence`, when one came) and what they said
    // (the latest chat lines, `chats` counting all that came), the room's notes to this client
    // among them with no name.
    bool anyPresence = false;
    ServerMessage presence;
    std::vector<std::pair<std::string, std::string>> chat;  // name, text; the last kChatKept
    std::uint64_t chats = 0;
    std::string headerText;
    bool headerDone = false;
    recording::Header header;
    std::vector<recording::RecordedEntry> entries;
    key_entry::Moment covered;
    bool anyCovered = false;
    std::map<std::uint64_t, std::uint64_t> hashes;
    Arrivals arrivals;
    // The latest `pong`: its token and when it came.
    std::string pongToken;
    double pongMs = 0;
    // The program's side: the next entry to enter, the last call whose picture was checked.
    std::size_t next = 0;
    std::uint64_t checkedCall = ~std::uint64_t{0};
};

// Whether an entry for the moment `at` is due at the host call `now`: an earlier call's, or this
// call's up to its clock.
bool Due(const key_entry::Moment& at, const key_entry::Moment& now);

// The program starts again from the stream's start.
void Rewind(Stream& stream);

// One message from the server, come at `nowMs`. `readable` false: the connection must end.
// `reply`: a line to send back at once (a ping's pong).
struct Took {
    bool readable = true;
    bool recordingLine = false;  // one of the room's recording lines
    std::string reply;
};
Took Take(Stream& stream, const std::string& line, double nowMs);

// The header is whole once anything but a header line comes (or the stream ended).
bool FinishHeader(Stream& stream);

// Whether the stream has covered a host call at `now`.
bool Covers(const Stream& stream, const key_entry::Moment& now);

// At a host call the stream covers: the program's own hash when its picture disagrees with the
// room's at `call` (looked at once a call).
std::optional<std::uint64_t> Disagreement(Stream& stream, std::uint64_t call,
                                          const pc::Video& video);
// `mismatch CALL HASH`, for the server: the protocol's own line.
using net::MismatchLine;

// Takes the entries due at `now`, in order, into `due`.
void TakeDue(Stream& stream, const key_entry::Moment& now, std::vector<key_entry::Entry>& due);
// The clock of the next entry if it belongs to `call`.
std::optional<std::uint64_t> NextClockInCall(const Stream& stream, std::uint64_t call);

// Blocked for a key at `call` with the clock at `clockMs`: what the stream says comes next. Entry:
// an entry of this call, at `clockMs`; Clock: the room's clock has moved on to `clockMs`; Apart:
// the room passed this block with no entry for it, so this program is not the room's; None:
// nothing yet.
struct BlockStep {
    enum class Kind : std::uint8_t { None, Entry, Clock, Apart };
    Kind kind = Kind::None;
    std::uint64_t clockMs = 0;
};
BlockStep InBlock(const Stream& stream, std::uint64_t call, std::uint64_t clockMs);

// When (local ms) the stream reaches program clock `clockMs` with no delay on the way: its
// earliest arrivals of the last seconds. Nothing before the first `at`.
std::optional<double> EdgeAt(const Stream& stream, std::uint64_t clockMs);

// Whether a program at `clockMs` is so far behind the stream's edge that it should run without
// waits.
bool FastForwarding(const Stream& stream, std::uint64_t clockMs);

// The jitter buffer: when (local ms) a wait of `ms` that ends at program clock `clockMs` should
// end, after the previous one ended at `previousMs`. The time the stream is expected to reach
// that clock (its earliest arrivals of the last seconds) plus the 95th percentile of its lateness
// and a margin; a program behind makes up at most half of each wait.
double PlayoutDeadline(const Stream& stream, std::uint64_t clockMs, std::uint32_t ms,
                       double previousMs);

}  // namespace net::live
