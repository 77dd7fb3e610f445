// The seats' headings and controls are the game's: a seat's key for each control, read by the
// match, does to the game's cycle what the seats expect of it, from every heading.
#include <gtest/gtest.h>

#include <cstdint>

#include "game/key_table.h"
#include "game/state.h"
#include "seats/seat_keys.h"

namespace {

TEST(Directions, ASeatsKeyTurnsTheGamesCycleAsTheSeatsExpect) {
    for (int seat = 1; seat <= seats::kSeatCount; ++seat) {
        Cycle& cycle = cycles[static_cast<std::size_t>(seat - 1)];
        for (int from = seats::kUp; from <= seats::kLeft; ++from) {
            const auto heading = static_cast<seats::Heading>(from);
            for (int c = 0; c < 6; ++c) {
                const auto control = static_cast<seats::Control>(c);
                cycle.heading = static_cast<Heading>(seats::GameCode(heading));
                cycle.speed = control == seats::Control::Slow ? 2 : 1;
                const pc::BiosKey key = seats::KeyFor(seat, control);
                // An extended key reaches the match as its scan code, after a 0.
                ApplyMatchKey(static_cast<char>(key.character != 0 ? key.character : key.scanCode));

                seats::Heading want = heading;
                for (int to = seats::kUp; to <= seats::kLeft; ++to) {
                    const auto turn = static_cast<seats::Heading>(to);
                    if (seats::ControlFor(turn) == control && turn != seats::Reverse(heading))
                        want = turn;
                }
                const int wantSpeed = control == seats::Control::Fast   ? 2
                                      : control == seats::Control::Slow ? 1
                                                                        : cycle.speed;
                EXPECT_EQ(static_cast<int>(cycle.heading), seats::GameCode(want))
                    << "seat " << seat << " from " << from << " control " << c;
                EXPECT_EQ(cycle.speed, wantSpeed) << "seat " << seat << " control " << c;
            }
        }
    }
}

TEST(Directions, AHeadingMovesTheWayTheGameMovesIt) {
    // Up takes from the row, down adds to it, right adds to the column, left takes from it.
    struct Case {
        Heading game;
        int dx, dy;
    };
    for (const Case& c : {Case{Heading::Up, 0, -1}, Case{Heading::Down, 0, 1},
                          Case{Heading::Right, 1, 0}, Case{Heading::Left, -1, 0}}) {
        const auto h = static_cast<seats::Heading>(static_cast<int>(c.game) - 1);
        EXPECT_EQ(seats::GameCode(h), static_cast<int>(c.game));
        EXPECT_EQ(seats::kDx[h], c.dx) << static_cast<int>(c.game);
        EXPECT_EQ(seats::kDy[h], c.dy) << static_cast<int>(c.game);
    }
}

}  // namespace
