// Where every match starts: two cycles at the bottom heading up, two at the top heading down.
#pragma once

#include <array>

#include "game/state.h"

inline constexpr std::array<Cycle, 4> kStartTable = {{
    {.x = 300, .y = 478, .colour = 15, .heading = Heading::Up, .speed = 1, .crashed = 0},
    {.x = 360, .y = 478, .colour = 9, .heading = Heading::Up, .speed = 1, .crashed = 0},
    {.x = 300, .y = 18, .colour = 14, .heading = Heading::Down, .speed = 1, .crashed = 0},
    {.x = 360, .y = 18, .colour = 12, .heading = Heading::Down, .speed = 1, .crashed = 0},
}};

// Crash tones in hertz, by cycle.
inline constexpr std::array<int, 4> kCrashToneHz = {100, 120, 130, 140};
