// The keys a seat presses and the options that seat computer players and pads.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "seats/levels.h"
#include "seats/seat_keys.h"
#include "seats/seat_options.h"

namespace {

using seats::Control;

// The column index is cast straight to Control, so the table's columns hold only while Control's
// values run from 0 to 5 in this order.
TEST(SeatKeys, EachSeatPressesTheKeysOfItsCycle) {
    // (character, scan code) in the order up, down, right, left, fast, slow.
    const pc::BiosKey expected[4][6] = {
        {{'e', 0x12}, {'d', 0x20}, {'f', 0x21}, {'s', 0x1F}, {'q', 0x10}, {'a', 0x1E}},
        {{'8', 0x48}, {'5', 0x4C}, {'6', 0x4D}, {'4', 0x4B}, {'0', 0x52}, {'.', 0x53}},
        {{0, 0x48}, {0, 0x50}, {0, 0x4D}, {0, 0x4B}, {0, 0x52}, {0, 0x49}},
        {{'i', 0x17}, {'k', 0x25}, {'l', 0x26}, {'j', 0x24}, {'m', 0x32}, {',', 0x33}},
    };
    for (int seat = 1; seat <= 4; ++seat)
        for (int c = 0; c < 6; ++c) {
            // Seats count from 1 and the table's rows from 0, hence the seat - 1 below.
            const auto key = seats::KeyFor(seat, static_cast<Control>(c));
            EXPECT_EQ(key, expected[seat - 1][c]) << "seat " << seat << " control " << c;
            // A key must belong to its own seat and to no other. Cycles 2 and 3 share scan codes
            // such as 0x48 and 0x4D, so only the character, '8' against 0, tells those keys apart.
            for (int other = 1; other <= 4; ++other)
                EXPECT_EQ(seats::IsSeatKey(other, key), other == seat);
        }
    // Keys elsewhere on the keyboard that the match reads as a seat's own steer that seat alone.
    const struct {
        pc::BiosKey key;
        // 0 stands for no seat: the loop below asks about seats 1 to 4, so such a row expects
        // false from each. {'E', 0x12} is one, though {'e', 0x12} steers cycle 1.
        int seat;
    } alike[] = {{{'8', 0x09}, 2}, {{'.', 0x34}, 2}, {{'H', 0x23}, 3}, {{0, 0x48}, 3},
                 {{'E', 0x12}, 0}, {{'D', 0x20}, 0}, {{0, 0x44}, 0}};
    for (const auto& [key, seat] : alike)
        for (int other = 1; other <= 4; ++other)
            EXPECT_EQ(seats::IsSeatKey(other, key), other == seat)
                << "key " << int{key.character} << "/" << int{key.scanCode} << " seat " << other;
    EXPECT_TRUE(seats::HasExtendedKeys(3));
    EXPECT_FALSE(seats::HasExtendedKeys(1));
}

TEST(SeatOptions, ReadsBotsAndPadsAndRefusesWhatMakesNoSense) {
    struct Case {
        std::vector<std::pair<const char*, const char*>> args;
        // True when each option in args is taken, in the order given.
        bool ok;
    };
    const Case cases[] = {
        {{{"--bot", "2"}}, true},
        {{{"--bot", "3:hard"}, {"--bot", "4:random"}, {"--bot-seed", "12"}}, true},
        {{{"--pad", "1=2"}, {"--bot", "2:easy"}}, true},
        {{{"--bot", "5"}}, false},
        {{{"--bot", "0"}}, false},
        {{{"--bot", "2:brutal"}}, false},
        {{{"--bot", "2:exec"}}, false},
        {{{"--bot", "2:Hard"}}, false},
        {{{"--bot", ""}}, false},
        {{{"--bot", "2"}, {"--bot", "2:hard"}}, false},
        {{{"--bot", "1"}, {"--pad", "1=1"}}, false},
        {{{"--pad", "1"}}, false},
        {{{"--pad", "1=0"}}, false},
        {{{"--bot-seed", "-1"}}, false},
    };
    for (const Case& c : cases) {
        // Fresh options for each case, so a seat named twice clashes only within its own case.
        seats::SeatOptions options;
        bool ok = true;
        std::string error;
        // The && stops at the first option not taken, so later ones are never offered and error
        // keeps the text of that refusal.
        for (auto [option, value] : c.args)
            ok = ok && seats::TakeSeatOption(option, value, options, error) == seats::Taken::Yes;
        EXPECT_EQ(ok, c.ok) << c.args.front().first << " " << c.args.front().second << ": "
                            << error;
    }
    seats::SeatOptions options;
    std::string error;
    seats::TakeSeatOption("--bot", "3:hard", options, error);
    seats::TakeSeatOption("--pad", "1=2", options, error);
    EXPECT_EQ(options.bots, (std::vector<seats::BotSeat>{{3, seats::Level::Hard}}));
    EXPECT_EQ(options.pads, (std::vector<seats::PadSeat>{{1, 2}}));
    // The cases above compare only with Yes, so they can't tell No from a refusal; this line pins
    // No for a name that is no seat option.
    EXPECT_EQ(seats::TakeSeatOption("--keys", "x", options, error), seats::Taken::No);
}

// Each row of the level table is taken as --bot writes it and recorded under its name.
TEST(SeatOptions, EveryLevelIsTakenByItsFormAndRecordedByItsName) {
    for (const seats::LevelRow& row : seats::kLevels) {
        std::string value = "1:" + std::string(row.form);
        // Only the seven letters of COMMAND are replaced and the equals sign stays: "x=COMMAND"
        // becomes "x=./bot".
        if (value.ends_with("=COMMAND")) value.replace(value.size() - 7, 7, "./bot");
        seats::SeatOptions options;
        std::string error;
        // An assertion that ends the test, since at(0) below would throw on an empty list.
        ASSERT_EQ(seats::TakeSeatOption("--bot", value, options, error), seats::Taken::Yes)
            << value << ": " << error;
        EXPECT_EQ(options.bots.at(0).level, row.level) << value;
        recording::Header header;
        seats::AddRecordedSeats(options, header);
        EXPECT_EQ(header.seats.at(0).value, row.name) << value;
        // A level that is not built in is recorded under its name, yet looking that name up must
        // give nothing.
        EXPECT_EQ(seats::LevelNamed(row.name),
                  row.builtIn ? std::optional(row.level) : std::nullopt)
            << row.name;
    }
}

}  // namespace
