#pragma once

#include <cstdint>

// The whole program, from start-up to the farewell; ends through EndProgram.
[[noreturn]] void RunProgram();
// The rest of the program from the start of a match's tick, for a host that put back the state
// of such a start (moments/rollback.h): the match's ticks, its outcome, and on as RunProgram goes.
[[noreturn]] void ResumeProgramInMatch();

// Opens the graphics surface; what the kernel reports back is dropped.
void StartGraphics(std::int16_t driver, std::int16_t mode);
