// Rollback: going back to a tick already run when news of it comes late, and running forward
// again to the present, so that the present is what it would have been had the news come in
// time. In a running match the state of each of the last ticks' starts is kept (moments/state.h);
// news of a moment (an entry the key source now has for it) is asked for with Request, and at the
// next tick's start the latest kept tick that begins before that moment is loaded and the ticks
// from it run again, with no pictures, waits, sound or recording, up to the tick that asked. The
// ticks re-run are kept anew. The key source must by then enter the news at its moment (a
// replay's recording::Add, a room's stream); what the host itself keeps for the keys is its
// HostPlace. The room's client is to drive it; the sync test's hook and this one are exclusive.
#pragma once

#include <cstddef>
#include <cstdint>

#include "keyentry/key_entry.h"
#include "moments/sync_test.h"

namespace moments::rollback {

// Keeps the last `ticks` ticks (a second's worth: 1000 / the tick's length). `atTick` is called at
// the start of every tick run the first time, before a rewind is looked at: the host brings its
// news there; and with 0 at a block for a key (the match is over, and news of it can no longer be
// taken in). Nothing: no call.
void Start(std::size_t ticks, sync_test::HostPlace host, void (*atTick)(std::uint64_t tick));
void Stop();

// News of `at`: the next tick's start goes back before it. The earliest of several counts.
void Request(const key_entry::Moment& at);

// A match's end that news takes back: the program was at the block for a key after the match
// (its outcome) when news of the match came. A host throws it there (from `atTick`'s 0) and
// catches it where it runs the program; with nothing of the program left on the stack, LoadBefore
// puts back the latest kept tick before the news, and the host goes on with
// ResumeProgramInMatch (game/program.h), which re-runs the ticks from there.
struct GoBack {
    key_entry::Moment at;
    std::uint64_t ticksWaited = 0;  // how long the end waited for the room, in ticks
};
// False when no kept tick begins before `at` (counted as too old: the host starts over). The
// ticks run again go `ticksWaited` beyond where the match had got, so that the program comes
// back where it would have been had it not waited.
bool LoadBefore(const key_entry::Moment& at, std::uint64_t ticksWaited = 0);

// The program from its start (RunProgram), going on from the kept tick before the news each time
// news at a match's end unwinds it (GoBack). Returns only when the news was older than every kept
// tick: the host then starts over. Whatever else the program throws goes through.
void RunProgramGoingBack();

struct Counts {
    std::uint64_t rollbacks = 0;
    std::uint64_t ticksRerun = 0;
    std::uint64_t tooOld = 0;  // news older than every kept tick: the host restarts instead
};
Counts Done();

}  // namespace moments::rollback
