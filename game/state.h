// The program-wide variables: everything that outlives one routine of the game lives here. Like
// every static variable of the program they start at zero.
#pragma once

#include <array>
#include <cstdint>

enum class Heading : std::int16_t { Up = 1, Down = 2, Right = 3, Left = 4 };

struct Cycle {
    std::int16_t x = 0;  // pixel column of the head
    std::int16_t y = 0;  // pixel row of the head
    std::int16_t colour = 0;
    Heading heading{};
    std::int16_t speed = 0;    // pixels per tick: 1 or 2
    std::int16_t crashed = 0;  // 1 once crashed
};

// Program flow.
inline std::int16_t tickDelay = 0;    // milliseconds waited per match tick
inline char lastKey = 0;              // the last key the match read; capital "D" ends the program
inline std::int16_t playerCount = 0;  // 2 to 4 to play, 5 to quit

// Match engine.
inline std::array<Cycle, 4> cycles{};  // cycles[0] is cycle 1
inline std::int16_t aliveCount = 0;
inline std::int16_t periodLeft = 0;           // ticks left before the arena is wiped
inline std::array<std::int16_t, 3> hudBar{};  // right-hand ends of the progress bars
inline std::int16_t pixelUnderHead = 0;
