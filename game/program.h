#pragma once

#include <cstdint>

// The whole program, from start-up to the farewell; ends through EndProgram.
[[noreturn]] void RunProgram();

// Opens the graphics surface; what the kernel reports back is dropped.
void StartGraphics(std::int16_t driver, std::int16_t mode);
