// The outcome screen, in-process on the headless devices: each outcome's text, font, size and
// colour, compared with the text drawn directly; and exactly one key taken, never kept.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <string_view>

#include "game/match.h"
#include "game/outcome.h"
#include "game/state.h"
#include "hosts/headless/headless.h"
#include "platform/cp850.h"
#include "platform/devices/machine.h"
#include "platform/graphics/graph.h"

namespace {

struct OutcomeCase {
    std::int16_t alive;
    std::array<std::int16_t, 4> crashed;
    int colour;
    std::string_view text;
};

constexpr cp850::Cp850Text kWins1{"\"Jogador1 Benceu.\""};
constexpr cp850::Cp850Text kWins2{"\"Jogador2 Benceu.\""};
constexpr cp850::Cp850Text kWins3{"\"Jogador3 Benceu.\""};
constexpr cp850::Cp850Text kWins4{"\"Jogador4 Benceu.\""};
constexpr cp850::Cp850Text kAllCrashed{"\"Morreram todos.\""};

// The all-crashed text keeps the colour the match left (cyan); a three-player win never looks at
// cycle 4's flag.
const OutcomeCase kCases[] = {
    {1, {0, 1, 0, 0}, 15, kWins1}, {1, {1, 0, 0, 0}, 9, kWins2},      {1, {1, 1, 0, 0}, 14, kWins3},
    {1, {1, 1, 1, 0}, 12, kWins4}, {0, {1, 1, 1, 1}, 3, kAllCrashed},
};

void OpenGraphicsOnce() {
    static bool open = false;
    if (open) return;
    ASSERT_EQ(::chdir(BRIM_BIN_DIR), 0);
    headless::Start({}, {});
    std::int16_t driver = kDetect, mode = 0;
    InitGraph(driver, mode, "");
    ASSERT_GE(driver, 0);
    open = true;
}

TEST(Outcome, ShowsTheTextAndTakesOneKey) {
    OpenGraphicsOnce();
    for (const OutcomeCase& c : kCases) {
        SCOPED_TRACE(c.text);
        headless::Script keys;
        headless::ScriptError error;
        ASSERT_TRUE(headless::ParseScript("key x\nkey y\n", keys, error));
        headless::Start({}, keys);
        ResetMatchState();
        for (int i = 0; i < 4; ++i)
            cycles[i].crashed = c.crashed[i];
        aliveCount = c.alive;
        lastKey = 'Q';
        // What the menu and the match leave behind.
        SetTextStyle(kDefaultFont, kHorizontalDirection, 1);
        SetTextJustify(kCenterText, kCenterText);
        SetColor(3);

        ShowOutcome();
        const auto shown = pc::machine.video.pixels;
        EXPECT_EQ(lastKey, 'Q');
        ASSERT_TRUE(pc::machine.keyboard.Peek().has_value());
        EXPECT_EQ(pc::machine.keyboard.Peek()->character, 'y');

        ClearDevice();
        SetTextStyle(kTriplexFont, kHorizontalDirection, 6);
        SetColor(c.colour);
        OutTextXY(320, 240, c.text);
        EXPECT_TRUE(shown == pc::machine.video.pixels);
        EXPECT_EQ(GetColor(), c.colour);
    }
}

}  // namespace
