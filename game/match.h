#pragma once

// Puts the four cycles back on their start table and clears the match counters.
void ResetMatchState();
// Runs one match for `playerCount` cycles until at most one is left.
void RunMatch();
