// One tick of a running match, for callers that drive ticks one at a time (the benchmark). A
// match normally runs through RunMatch, which repeats it while more than one cycle is left.
#pragma once

void RunTick();
