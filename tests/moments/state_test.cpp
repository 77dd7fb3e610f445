// Saving and loading the program's state around every kind of tick: the state after running
// ticks again from a load is the state after running them the first time, and a re-run sounds
// nothing. The ticks run one at a time on the headless devices, as the match runs them.
#include "moments/state.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>

#include "game/match.h"
#include "game/match_tick.h"
#include "hosts/headless/headless.h"
#include "platform/graphics/graph.h"

namespace {

constexpr int kTickDelay = 10;

struct TickCase {
    std::string name;
    int players;
    std::function<void()> setUp;   // after a first tick has drawn the arena
    int ticks;                     // run, saved before the first
    std::function<void()> expect;  // holds after those ticks, the first time and again
    int tones;                     // tone changes the ticks make (each crash: on and off)
};

int Lines(const std::string& text) {
    int lines = 0;
    for (char c : text)
        lines += c == '\n';
    return lines;
}

void PrintTo(const TickCase& c, std::ostream* os) {
    *os << c.name;
}

class SavedTick : public testing::TestWithParam<TickCase> {
  protected:
    void SetUp() override {
        ASSERT_EQ(::chdir(BRIM_BIN_DIR), 0);
        dir_ = std::filesystem::temp_directory_path() /
               ("brim_state_test_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        headless::Options options;
        options.outDir = dir_.string();
        options.writeTones = true;
        options.maxMs = UINT64_MAX;
        ASSERT_TRUE(headless::Start(options, {}));
        std::int16_t driver = kDetect, mode = 0;
        InitGraph(driver, mode, "");
        ASSERT_GE(driver, 0) << "EGAVGA.BGI in " << BRIM_BIN_DIR;
        SetTextJustify(kCenterText, kCenterText);
        ResetMatchState();
        tickDelay = kTickDelay;
        playerCount = static_cast<std::int16_t>(GetParam().players);
        aliveCount = playerCount;
        ClearDevice();
        periodLeft = 0;
        SetBkColor(8);
        RunTick();  // the first tick wipes the arena and draws the walls
    }
    void TearDown() override {
        moments::EndRerun();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    int ToneLines() {
        std::ifstream in(dir_ / "tones.log");
        std::stringstream text;
        text << in.rdbuf();
        return Lines(text.str());
    }
    std::filesystem::path dir_;
};

void RunTicks(int ticks) {
    for (int i = 0; i < ticks; ++i)
        RunTick();
}

TEST_P(SavedTick, RunsAgainToTheSameState) {
    const TickCase& c = GetParam();
    c.setUp();
    moments::State before, first, again, loaded;
    moments::Save(before);
    const int tonesBefore = ToneLines();
    RunTicks(c.ticks);
    c.expect();
    EXPECT_EQ(ToneLines() - tonesBefore, c.tones);
    moments::Save(first);
    ASSERT_NE(moments::Hash(first), moments::Hash(before));

    moments::Load(before);
    moments::Save(loaded);
    EXPECT_EQ(moments::Hash(loaded), moments::Hash(before));
    moments::BeginRerun();
    RunTicks(c.ticks);
    moments::EndRerun();
    c.expect();
    EXPECT_EQ(ToneLines() - tonesBefore, c.tones) << "a re-run sounds nothing";
    moments::Save(again);
    EXPECT_EQ(moments::Hash(again), moments::Hash(first));
    EXPECT_EQ(again.machine.video.pixels, first.machine.video.pixels);
    EXPECT_EQ(again.place.clockMs, first.place.clockMs);
}

void Place(int cycle, int x, int y, Heading heading) {
    Cycle& c = cycles[static_cast<std::size_t>(cycle - 1)];
    c.x = static_cast<std::int16_t>(x);
    c.y = static_cast<std::int16_t>(y);
    c.heading = heading;
}

void Press(std::uint8_t character, std::uint8_t scanCode = 0) {
    ASSERT_TRUE(pc::machine.keyboard.Push({character, scanCode}));
}

const TickCase kCases[] = {
    {.name = "CrashAndItsTone",
     .players = 3,
     .setUp = [] { Place(1, 300, 20, Heading::Up); },  // the top wall is on row 18
     .ticks = 2,
     .expect =
         [] {
             EXPECT_EQ(cycles[0].crashed, 1);
             EXPECT_EQ(aliveCount, 2);
         },
     .tones = 2},
    {.name = "Wipe",
     .players = 2,
     .setUp = [] { periodLeft = 0; },
     .ticks = 1,
     .expect =
         [] {
             EXPECT_EQ(periodLeft, 1919);
             EXPECT_EQ(hudBar[0], 1);
         },
     .tones = 0},
    {.name = "TwoPartKeyOfCycleThree",
     .players = 3,
     .setUp = [] { Press(0, 'M'); },  // the right arrow: 0, then its scan code a tick later
     .ticks = 2,
     .expect =
         [] {
             EXPECT_EQ(cycles[2].heading, Heading::Right);
             EXPECT_EQ(lastKey, 'M');
         },
     .tones = 0},
    {.name = "HeldScanCodeSavedBetweenItsTwoTicks",
     .players = 3,
     .setUp =
         [] {
             Press(0, 'K');
             RunTick();
         },  // saved with the left arrow's code held
     .ticks = 1,
     .expect = [] { EXPECT_EQ(cycles[2].heading, Heading::Left); },
     .tones = 0},
    {.name = "LastTickOfAMatch",
     .players = 2,
     .setUp =
         [] {
             Place(2, 360, 19, Heading::Up);
             Press('q');
         },
     .ticks = 1,
     .expect =
         [] {
             EXPECT_EQ(aliveCount, 1);
             EXPECT_EQ(cycles[1].crashed, 1);
         },
     .tones = 2},
};

INSTANTIATE_TEST_SUITE_P(Ticks, SavedTick, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<TickCase>& param) {
                             return param.param.name;
                         });

}  // namespace
