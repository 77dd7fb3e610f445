// A seated player's client running ahead of its room in a match: the program passes each host
// call at once, without waiting for the stream to cover it; the keys pressed here enter at the
// moment they are pressed and go to the room stamped with it (`key KEY CALL MS`); and whatever the
// stream later says of a moment already passed (another player's key, or one of ours that the room
// entered elsewhere) is news, for which the host takes the program back to the tick before it and
// runs it forward again (moments/rollback.h). Outside a match, and for spectators, the client is
// the live replay it always was. Part of the room's client (net/room_client.h), under its lock.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "keyentry/key_entry.h"
#include "net/live_replay.h"

namespace net::run_ahead {

// An own key the room has not yet confirmed is given up this long (of the room's clock) after
// its moment, and the program goes back without it.
inline constexpr std::uint64_t kUnconfirmedMs = 2000;
// How far beyond the round trip the program runs ahead of the room, in ms: its keys reach the
// room before the room reaches their moments.
inline constexpr double kMarginMs = 5;
// A ping while running ahead, at most this often: the round trip.
inline constexpr double kPingEveryMs = 500;

// An own key, entered at `at` in this copy and sent with it.
struct Pending {
    key_entry::Moment at;
    key_entry::Entry entry;
    bool entered = false;  // in the program's present run
};

struct Figures {
    double roundTripMs = 0;        // the latest; 0 before the first pong
    std::uint64_t startsOver = 0;  // news too late to go back for: the program began again
    double leadMs = 0;             // how far ahead the program runs
    std::uint64_t keysSent = 0;
    std::uint64_t keysMoved = 0;  // confirmed at another moment than they were entered at
};

struct RunAhead {
    int seat = 0;           // 1 to 4; 0: never ahead
    bool inMatch = false;   // between a match's first tick and the block after it
    bool stale = false;     // the program went past news it could not go back for
    bool catching = false;  // started over in place: no waits until it reaches the room
    bool holding = false;   // at a match's end only this copy has reached: keys pressed wait
    std::optional<key_entry::Moment> news;  // the earliest moment news came of, not yet handed
    bool anyPassed = false;
    key_entry::Moment passed;    // the last call whose entries the program took
    key_entry::Moment frontier;  // the furthest it has gone: keys pressed here enter only there
    std::deque<Pending> pending;
    std::vector<key_entry::Entry> fresh;          // pressed, for the next call of the frontier
    std::map<std::uint64_t, std::uint64_t> mine;  // this copy's hash at hashed calls, run ahead
    std::uint64_t tooOld = 0;                     // rollbacks the host could not make, seen
    // The round trip.
    std::vector<double> trips;  // the last few, ms
    std::string pingToken;
    double pingMs = -1;  // when the ping out went; -1: none out
    double lastPingMs = 0;
    std::uint64_t pings = 0;
    Figures figures;
};

// Whether the program passes the call at `now` without the stream: running ahead in a match.
bool Ahead(const RunAhead& ra);

// The stream's entries from `from` on just came: news of moments passed, our keys confirmed.
void Came(RunAhead& ra, live::Stream& stream, std::size_t from);

// A key pressed here, on the program's thread: true when it waits for the frontier's next call
// (a cycle's own key in a match); false: the room takes it as ever.
bool Press(RunAhead& ra, const key_entry::Entry& entry);

// At a call while ahead: the call's entries enter (the stream's, our own again after a rewind,
// and those just pressed, sent with `send`).
void EnterDue(RunAhead& ra, live::Stream& stream, const key_entry::Moment& now,
              void (*send)(const std::string& line), std::vector<key_entry::Entry>& due);

// At the start of a tick run the first time (0: a block for a key): the news to go back for.
// `tooOld` counts the news the host could not go back for. `apart` is set when a hash the room
// confirmed differs, with the mismatch line to send.
std::optional<key_entry::Moment> AtTick(RunAhead& ra, live::Stream& stream, std::uint64_t tick,
                                        std::uint64_t tooOld, std::string& apartLine);

// The program went back to the start of a tick whose timeline place is `place`.
void AfterLoad(RunAhead& ra, live::Stream& stream, const key_entry::Place& place);

// At a block for a key after a match: the earliest moment of the match that news came of, for the
// host to go back before; once the stream covers the block (`covered`), also our keys the room did
// not take where this copy did (which it forgets). Nothing: no news yet (or, covered, the match
// ended as the room's did).
std::optional<key_entry::Moment> NewsOfMatch(RunAhead& ra, bool covered);

// The program starts over in place, from the stream's start (after WentPastNews): what it knew
// of its run is gone; the round trip and the figures stay.
void StartOver(RunAhead& ra);

// Whether the program, come to a call outside a match, went past news (or past our own keys
// that the room never took there): its picture is not the room's, and it starts again.
bool WentPastNews(const RunAhead& ra);

// Now and then a ping, for the round trip (`nowMs`: the transport's clock).
void KeepTime(RunAhead& ra, double nowMs, void (*send)(const std::string& line));
// When a wait that ends at `clockMs` should end (local ms): the room's time for that clock less
// the round trip and the margin; nothing while the round trip is not known.
std::optional<double> Deadline(RunAhead& ra, const live::Stream& stream, std::uint64_t clockMs);
// A pong came at `nowMs`.
void Ponged(RunAhead& ra, const live::Stream& stream);

}  // namespace net::run_ahead
