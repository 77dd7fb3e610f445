// The main menu through the headless runner: every kind of answer, the complaint screen, and the
// colour that the processor label inherits from the screen before it.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "tests/support/headless_run.h"

namespace {

using test_support::HeadlessRun;
using Pix = std::vector<std::uint8_t>;

// The colours other than black inside a rectangle of a shot.
std::set<int> ColoursIn(const Pix& pix, int left, int top, int right, int bottom) {
    std::set<int> colours;
    if (pix.size() != 640u * 480u) return colours;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x)
            if (int c = pix[static_cast<std::size_t>(y * 640 + x)]; c != 0) colours.insert(c);
    return colours;
}
// The band of the processor label, between the title and the prompt frame.
std::set<int> LabelColours(const Pix& pix) {
    return ColoursIn(pix, 0, 50, 639, 140);
}

// Tick delay 1 ms; a shot of the first menu; the answer; a shot 100 ms later ("after"); a key
// once any match is long over; a shot of what follows ("next"); then 5 and the farewell.
std::string MenuScript(const std::string& answer) {
    return "type 1\nkey Enter\nwait 1000\nshot menu\n" + answer +
           "\nwait 100\nshot after\nwait 5000\nkey Space\nwait 1000\nshot next\n"
           "type 5\nkey Enter\nwait 1000\nkey Space\n";
}

HeadlessRun RunAnswer(const std::string& answer) {
    return test_support::RunHeadless(BRIM_HEADLESS, BRIM_BIN_DIR, MenuScript(answer));
}

TEST(Menu, FirstLabelIsWhiteAndFiveQuits) {
    HeadlessRun run = RunAnswer("type 5\nkey Enter");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(LabelColours(test_support::ReadPix(run, "menu")), std::set<int>{15});
    EXPECT_NE(test_support::ReadText(run, "after").find("Tavesk-Ware"), std::string::npos);
}

TEST(Menu, AnswersOtherThanTwoToFiveGetTheComplaint) {
    const char* answers[] = {"type 6\nkey Enter", "key Esc", "key Enter", "type 1\nkey Enter",
                             "type s\nkey Enter"};
    for (const char* answer : answers) {
        SCOPED_TRACE(answer);
        HeadlessRun run = RunAnswer(answer);
        EXPECT_EQ(run.exitCode, 0);
        // The whole complaint is blue on black, and the next menu's label inherits the blue.
        EXPECT_EQ(ColoursIn(test_support::ReadPix(run, "after"), 0, 0, 639, 479), std::set<int>{1});
        EXPECT_EQ(LabelColours(test_support::ReadPix(run, "next")), std::set<int>{1});
    }
}

TEST(Menu, TwoToFourStartAMatchWithThatManyCycles) {
    struct Case {
        const char* answer;
        bool cycle3, cycle4;
    };
    const Case cases[] = {{"type 2\nkey Enter", false, false},
                          {"type 3\nkey Enter", true, false},
                          {"type 4\nkey Enter", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        HeadlessRun run = RunAnswer(c.answer);
        EXPECT_EQ(run.exitCode, 0);
        const std::set<int> arena = ColoursIn(test_support::ReadPix(run, "after"), 0, 0, 639, 479);
        EXPECT_TRUE(arena.contains(15) && arena.contains(9));  // walls, cycles 1 and 2
        EXPECT_EQ(arena.contains(14), c.cycle3);
        EXPECT_EQ(arena.contains(12), c.cycle4);
    }
}

TEST(Menu, LabelTakesTheWinnersColour) {
    // Cycle 1 turns right onto the bottom wall at once, so cycle 2 (light blue) wins.
    HeadlessRun run = RunAnswer("type 2\nkey Enter\ntype f");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(LabelColours(test_support::ReadPix(run, "next")), std::set<int>{9});
}

TEST(Menu, LabelTakesTheBarColourAfterAllCrashed) {
    // Unsteered, cycles 1 and 2 reach the top wall in the same tick.
    HeadlessRun run = RunAnswer("type 2\nkey Enter");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(LabelColours(test_support::ReadPix(run, "next")), std::set<int>{3});
}

}  // namespace
