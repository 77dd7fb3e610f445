#pragma once

// Puts the four cycles back on their start table and clears the match counters.
void ResetMatchState();
// Runs one match for `playerCount` cycles until at most one is left.
void RunMatch();
// The match's ticks from the one about to start, until at most one cycle is left: RunMatch's
// loop, for a host that put back the state of a tick's start (moments/rollback.h).
void RunMatchTicks();
