// Online play in the page: the room's client (net/room_client.h) over the browser's WebSocket. The
// page joins a room of brimvolt-server and its program runs as a live replay of the room's stream
// (docs/network-protocol.md), as a window's does. Keys the player presses (key_entry::Press) go to
// the server and come back in the stream; a seated player's page runs ahead of the room in a match
// (net/run_ahead.h): its own keys enter at once, and news of a moment already shown takes the
// program back to it (moments/rollback.h).
//
// The program's thread is the page's: where a desktop client blocks for the stream, the page's
// program suspends until a message comes. It suspends only in these functions, called straight
// from the host calls, never through a pointer (the page's ASYNCIFY build needs that).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "keyentry/key_entry.h"
#include "net/room_client.h"
#include "recording/recording.h"

namespace browser::online {

using JoinOptions = net::room_client::JoinOptions;

// The name of a page given none (net::room_client::DefaultName).
std::string DefaultName(net::Role role, int seat);

// Connects, says hello and waits for the welcome and the room's recording header. False with
// `error` (a sentence for the player) when the server cannot be reached, refuses or goes away;
// `refused` tells which.
bool Join(const JoinOptions& options, recording::Header& header, std::string& error, bool& refused);
// The live replay as the key entry's source (after key_entry::Reset); for a seated player, with
// `runAhead`, the copy that runs ahead, the rollback started. `heard` then hears each entry of the
// room's recording as it comes: a copy running ahead enters keys at moments the room may move, and
// enters news again without telling its observer, so its log of keys is the room's.
void InstallSource(bool runAhead, key_entry::Observer heard);
// Whether this page runs ahead of its room in matches.
bool RunsAhead();
// The room's recording as it came so far (up to the recordings' size limit).
const std::string& RoomRecording();
// A rollback's re-run ended: the page shows the present again (for the cost of rollbacks).
void RerunEnded();
// Whether the page plays a room: its keys go to the room and its program follows the stream.
bool InRoom();

// At a host call of `now`: suspends until the stream has covered it (false: the stream stopped
// first, the program stops).
bool AwaitCovered(const key_entry::Moment& now);
// Whether the program is so far behind the stream's edge that it should not wait.
bool FastForwarding(std::uint64_t clockMs);
// The jitter buffer: when (on the page's clock) a wait of `ms` that ends at program clock
// `clockMs` should end, after the previous one ended at `previousMs`.
double PlayoutDeadline(std::uint64_t clockMs, std::uint32_t ms, double previousMs);

// Blocked for a key at `call` with the clock at `clockMs`: suspends until the stream says what
// comes next, and gives the clock to move to (an entry's, or the server's as it runs); false when
// the stream ended, or when the room went past the block without an entry for it (Apart).
bool AwaitInBlock(std::uint64_t call, std::uint64_t clockMs, std::uint64_t& nextClockMs);

// Whether the program went apart from the room's: its picture disagreed with the room's (the
// server is told), or the room passed a block for a key without an entry for it. The program
// then goes no further: StartAgain asks the page to start it afresh, which joins again and
// fast-forwards to the room's edge; false when it has done so too often.
bool Apart();
bool StartAgain();
// Whether the program, running ahead, went past news it could no longer go back for (a match's
// end came first). The page then starts afresh as after Apart, uncounted: StartOver.
bool Behind();
void StartOver();

// The stream was lost (the connection broke, or the server stops for a restart, `refused
// restart`): the page starts the program again, as the window does, and its Join tries again with
// backoff for up to half a minute, then fast-forwards to the room. False when the stream ended
// otherwise, or when the page has rejoined too often.
bool Rejoin();

// Why the stream stopped, for the player, and the exit status that says it (as the headless
// client's: refused, or the server gone).
std::string StoppedText();
int StoppedStatus();

}  // namespace browser::online
