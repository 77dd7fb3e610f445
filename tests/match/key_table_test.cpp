// The match keys, checked for every character and every heading a cycle can have.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>

#include "game/key_table.h"
#include "game/start_table.h"
#include "game/state.h"

namespace {

enum class Does { Up, Down, Right, Left, Fast, Slow };

struct Expected {
    char character;
    int cycle;  // 1 to 4
    Does does;
};

// The controls as the players know them.
constexpr std::array<Expected, 25> kControls = {{
    {'e', 1, Does::Up},   {'E', 1, Does::Up},    {'d', 1, Does::Down}, {'f', 1, Does::Right},
    {'s', 1, Does::Left}, {'q', 1, Does::Fast},  {'a', 1, Does::Slow}, {'8', 2, Does::Up},
    {'5', 2, Does::Down}, {'6', 2, Does::Right}, {'4', 2, Does::Left}, {'0', 2, Does::Fast},
    {'.', 2, Does::Slow}, {72, 3, Does::Up},     {80, 3, Does::Down},  {77, 3, Does::Right},
    {75, 3, Does::Left},  {82, 3, Does::Fast},   {73, 3, Does::Slow},  {'i', 4, Does::Up},
    {'k', 4, Does::Down}, {'l', 4, Does::Right}, {'j', 4, Does::Left}, {'m', 4, Does::Fast},
    {',', 4, Does::Slow},
}};

std::optional<Expected> ControlFor(char character) {
    for (const Expected& e : kControls)
        if (e.character == character) return e;
    return std::nullopt;
}

Heading Opposite(Heading h) {
    switch (h) {
        case Heading::Up:
            return Heading::Down;
        case Heading::Down:
            return Heading::Up;
        case Heading::Right:
            return Heading::Left;
        default:
            return Heading::Right;
    }
}

Heading Target(Does does) {
    switch (does) {
        case Does::Up:
            return Heading::Up;
        case Does::Down:
            return Heading::Down;
        case Does::Right:
            return Heading::Right;
        default:
            return Heading::Left;
    }
}

constexpr std::array<Heading, 4> kHeadings = {Heading::Up, Heading::Down, Heading::Right,
                                              Heading::Left};

// Every byte, from every heading and speed: a control changes only its own cycle, a turn is refused
// when it would reverse the cycle, and every other byte (capital D, F, S, Q, A, the 0 before an
// extended key, the Home key's code 71) changes nothing.
TEST(MatchKeys, EveryByteFromEveryHeading) {
    for (int byte = 0; byte < 256; ++byte) {
        const char character = static_cast<char>(byte);
        const std::optional<Expected> control = ControlFor(character);
        for (Heading from : kHeadings) {
            for (const std::int16_t speed : {std::int16_t{1}, std::int16_t{2}}) {
                cycles = kStartTable;
                for (Cycle& c : cycles) {
                    c.heading = from;
                    c.speed = speed;
                }
                const auto before = cycles;
                ApplyMatchKey(character);
                for (int i = 0; i < 4; ++i) {
                    Cycle want = before[i];
                    if (control && control->cycle == i + 1) {
                        if (control->does == Does::Fast)
                            want.speed = 2;
                        else if (control->does == Does::Slow)
                            want.speed = 1;
                        else if (Opposite(Target(control->does)) != from)
                            want.heading = Target(control->does);
                    }
                    SCOPED_TRACE(testing::Message()
                                 << "byte " << byte << " heading " << static_cast<int>(from)
                                 << " speed " << speed << " cycle " << i + 1);
                    EXPECT_EQ(cycles[i].heading, want.heading);
                    EXPECT_EQ(cycles[i].speed, want.speed);
                    EXPECT_EQ(cycles[i].x, want.x);
                    EXPECT_EQ(cycles[i].y, want.y);
                }
            }
        }
    }
}

}  // namespace
