// Whole matches on the headless runner. Its clock is exact, so the program time of every crash
// tone follows from the start positions, the wall geometry and the keys: each case lists the keys
// by the tick that reads them and the crashes by the tick they happen in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/headless_run.h"

namespace {

using test_support::HeadlessRun;
using test_support::ReadPix;
using test_support::ReadTones;
using test_support::ToneEvent;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr std::uint64_t kToneMs = 50;
constexpr std::uint64_t kFirstAnswerMs = 1000;  // when the first menu answer is typed
constexpr int kToneHz[] = {100, 120, 130, 140};
constexpr int kAllCrashed = 3;  // the all-crashed text is cyan

struct KeyAt {
    int tick;  // the tick whose keyboard read takes it; 1 is typed with the menu answer
    std::string line;
};

struct CrashAt {
    int tick;
    int cycle;  // 1 to 4; crashes in one tick are listed in the order 1 to 4
};

struct ShotAt {
    int tick;  // taken while the screen shows the end of this tick
    std::string name;
};

struct MatchPlan {
    int players;
    std::vector<KeyAt> keys;
    std::vector<CrashAt> crashes;  // the last one ends the match
    std::string leaveWith = {};    // the key line that leaves the outcome; none for the last match
    std::vector<ShotAt> shots = {};
};

struct Scenario {
    std::string name;
    std::vector<MatchPlan> matches;
    int outcomeColour = -1;            // colour of the final outcome text; -1: not checked
    std::vector<std::string> after{};  // key lines after the last match, half a second apart
    int exitCode = 3;                  // 3: the runner stopped, blocked for a key
    std::string delayEntry = "10";
    std::uint64_t tickMs = 10;
};

struct Built {
    std::string script;
    std::vector<ToneEvent> tones;
};

// Turns a scenario into its key script and the tone log it must produce.
Built Build(const Scenario& s) {
    struct Timed {
        std::uint64_t ms;
        std::string line;
    };
    std::vector<Timed> timed;
    Built built;
    const std::uint64_t d = s.tickMs;
    std::uint64_t t0 = kFirstAnswerMs;
    std::uint64_t end = 0;
    for (const MatchPlan& m : s.matches) {
        auto start = [&](int tick) {
            std::uint64_t ms = t0 + static_cast<std::uint64_t>(tick - 1) * d;
            for (const CrashAt& c : m.crashes)
                if (c.tick < tick) ms += kToneMs;
            return ms;
        };
        timed.push_back({t0, "type " + std::to_string(m.players)});
        timed.push_back({t0, "key Enter"});
        for (const KeyAt& k : m.keys)
            timed.push_back({k.tick == 1 ? t0 : start(k.tick) - d / 2, k.line});
        for (const ShotAt& shot : m.shots)
            timed.push_back({start(shot.tick + 1) + d / 2, "shot " + shot.name});
        for (std::size_t i = 0; i < m.crashes.size(); ++i) {
            const CrashAt& c = m.crashes[i];
            std::uint64_t on = start(c.tick) + d;
            for (std::size_t j = 0; j < i; ++j)
                if (m.crashes[j].tick == c.tick) on += kToneMs;
            built.tones.push_back({on, kToneHz[c.cycle - 1]});
            built.tones.push_back({on + kToneMs, 0});
        }
        end = start(m.crashes.back().tick + 1);
        if (!m.leaveWith.empty()) {
            timed.push_back({end + 500, m.leaveWith});
            t0 = end + 1000;
        }
    }
    for (std::size_t i = 0; i < s.after.size(); ++i)
        timed.push_back({end + 500 * (i + 1), s.after[i]});
    std::stable_sort(timed.begin(), timed.end(),
                     [](const Timed& a, const Timed& b) { return a.ms < b.ms; });

    std::ostringstream script;
    script << "type " << s.delayEntry << "\nkey Enter\n";
    std::uint64_t now = 0;
    for (const Timed& t : timed) {
        if (t.ms > now) script << "wait " << t.ms - now << '\n';
        now = t.ms;
        script << t.line << '\n';
    }
    built.script = script.str();
    return built;
}

void PrintTo(const Scenario& s, std::ostream* os) {
    *os << s.name;
}

HeadlessRun RunScript(const std::string& script) {
    return test_support::RunHeadless(BRIM_HEADLESS, BRIM_BIN_DIR, script, 100'000'000);
}

std::uint8_t At(const std::vector<std::uint8_t>& pix, int x, int y) {
    return pix[static_cast<std::size_t>(y * kWidth + x)];
}

// The outcome text: one colour only, centred on (320, 240), drawn large.
void ExpectOutcomeText(const std::vector<std::uint8_t>& pix, int colour) {
    ASSERT_EQ(pix.size(), static_cast<std::size_t>(kWidth * kHeight));
    std::set<int> colours;
    int left = kWidth, right = -1, top = kHeight, bottom = -1;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (int c = At(pix, x, y); c != 0) {
                colours.insert(c);
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    EXPECT_EQ(colours, std::set<int>{colour});
    EXPECT_NEAR((left + right) / 2.0, 320, 12);
    EXPECT_NEAR((top + bottom) / 2.0, 240, 12);
    EXPECT_GT(right - left, 200);
}

class MatchScenario : public testing::TestWithParam<Scenario> {};

TEST_P(MatchScenario, CrashTonesAndOutcome) {
    const Scenario& s = GetParam();
    const Built built = Build(s);
    const HeadlessRun run = RunScript(built.script);
    SCOPED_TRACE(built.script);
    EXPECT_EQ(run.exitCode, s.exitCode);
    EXPECT_EQ(ReadTones(run), built.tones);
    if (s.outcomeColour >= 0) {
        ExpectOutcomeText(ReadPix(run, "final"), s.outcomeColour);
    }
}

// Cycle 1 starts at (300, 478) heading up, cycle 2 at (360, 478) up, cycle 3 at (300, 18) down,
// cycle 4 at (360, 18) down. The walls are columns 0-2 and 638-639, rows 16-18 and 478-479.
const Scenario kScenarios[] = {
    // Cycle 2 turns away so that cycle 1 reaches row 18 on its own.
    {.name = "TopWall", .matches = {{2, {{300, "key 6"}}, {{460, 1}}}}, .outcomeColour = 9},
    // From row 477 at speed 2 the cycle lands on row 17 without ever touching row 18.
    {.name = "TopWallAtSpeedTwo", .matches = {{2, {{2, "key q"}}, {{231, 1}}}}, .outcomeColour = 9},
    {.name = "LeftWall", .matches = {{2, {{11, "key s"}}, {{308, 1}}}}, .outcomeColour = 9},
    // On odd columns at speed 2: column 2 is passed over, column 1 still crashes.
    {.name = "LeftWallAtSpeedTwo",
     .matches = {{2, {{2, "key s"}, {3, "key q"}}, {{151, 1}}}},
     .outcomeColour = 9},
    {.name = "RightWall", .matches = {{2, {{2, "key 6"}}, {{279, 2}}}}, .outcomeColour = 15},
    // Column 638 is passed over, 639 crashes.
    {.name = "RightWallAtSpeedTwo",
     .matches = {{2, {{2, "key 6"}, {3, "key 0"}}, {{141, 2}}}},
     .outcomeColour = 15},
    // Cycle 3 moves to column 301, cycle 1 heads left along row 475, cycle 3 goes fast: it passes
    // row 478 and crashes on row 479. Then cycle 1 meets the left wall and cycle 2 wins.
    {.name = "BottomWallAtSpeedTwo",
     .matches = {{3,
                  {{2, "key M"}, {3, "key P"}, {4, "key s"}, {5, "key R"}},
                  {{233, 3}, {301, 1}}}},
     .outcomeColour = 9},
    // At speed 2 on odd columns cycle 2 passes over (300, 476), where cycle 1's trail crosses its
    // row, and leaves a dotted trail until it lands on column 1 of the wall.
    {.name = "FastCyclePassesOnePixelTrail",
     .matches = {{2, {{3, "key 4"}, {4, "key 0"}}, {{182, 2}}}},
     .outcomeColour = 15},
    // "d" for cycle 1 heading up, the right arrow for cycle 3 heading left and "5" for cycle 2
    // heading up are all refused; any of them taken would crash its cycle into its own trail.
    {.name = "ReversalsRefused",
     .matches = {{3,
                  {{2, "key d"}, {3, "key K"}, {6, "key Right"}, {10, "key 5"}},
                  {{300, 3}, {458, 1}}}},
     .outcomeColour = 9},
    // The arrow's 0 is read in tick 2 and its scan code turns cycle 3 in tick 3; the "6" typed
    // with it waits for tick 4.
    {.name = "OneKeyPerTick",
     .matches = {{3, {{2, "key Right"}, {2, "key 6"}}, {{281, 2}, {340, 3}}}},
     .outcomeColour = 15},
    // Head on: cycles 1 and 3 both land on (300, 248) in tick 230, cycles 2 and 4 on (360, 248);
    // the later of each pair crashes. In tick 231 the last two run into those trails together.
    {.name = "SamePixelThenAllCrash",
     .matches = {{4, {}, {{230, 3}, {230, 4}, {231, 1}, {231, 2}}}},
     .outcomeColour = kAllCrashed},
    // Cycle 3 turns away to the left and down; cycles 1 and 2 meet the top wall in the same tick
    // and cycle 3 wins.
    {.name = "TwoCrashTogetherThirdWins",
     .matches = {{3, {{2, "key K"}, {100, "key P"}}, {{460, 1}, {460, 2}}}},
     .outcomeColour = 14},
    // The pixels of the first tick are wiped, so cycle 4's trail across row 19 starts at column
    // 361 and cycle 2 still reaches the wall.
    {.name = "FourthWins",
     .matches = {{4, {{2, "key l"}, {100, "key k"}}, {{230, 3}, {231, 1}, {460, 2}}}},
     .outcomeColour = 12},
    // With Caps Lock the K key gives "K", cycle 3's left turn, instead of cycle 4's "k".
    {.name = "CapsLockSteersCycleThree",
     .matches = {{3, {{2, "caps on"}, {2, "key k"}}, {{299, 3}, {460, 1}, {460, 2}}}},
     .outcomeColour = kAllCrashed},
    // Lower-case "d" turns cycle 1 down into the bottom wall; the program goes back to the menu,
    // which takes the next keys as its answer and waits for Enter.
    {.name = "LowerCaseDOnlySteers",
     .matches = {{2, {{11, "key s"}, {20, "key d"}}, {{29, 1}}}},
     .after = {"key x", "key y"},
     .exitCode = 3},
    // Capital "D", F10 (its scan code is the code of "D") and "d" under Caps Lock do not steer,
    // and as the last key of the match they end the program after the outcome.
    {.name = "CapitalDEndsProgram",
     .matches = {{2, {{11, "key s"}, {20, "key D"}}, {{308, 1}}}},
     .after = {"key x", "key y"},
     .exitCode = 0},
    {.name = "F10EndsProgram",
     .matches = {{2, {{11, "key s"}, {20, "key F10"}}, {{308, 1}}}},
     .after = {"key x", "key y"},
     .exitCode = 0},
    {.name = "CapsLockDEndsProgram",
     .matches = {{2, {{11, "key s"}, {20, "caps on"}, {20, "key d"}}, {{308, 1}}}},
     .after = {"key x", "key y"},
     .exitCode = 0},
    // The left arrow that leaves the first outcome holds back its scan code; the menu's editor
    // does not see it and the next match reads it in its first tick: cycle 3 turns onto row 18
    // and meets the top wall in tick 2.
    {.name = "HeldBackArrowTurnsCycleThree",
     .matches = {{2, {{1, "key s"}}, {{2, 1}}, "key Left"}, {3, {}, {{2, 3}, {460, 1}, {460, 2}}}},
     .outcomeColour = kAllCrashed},
    // A negative delay waits 65,536 minus its size: -100 waits 65,436 ms a tick.
    {.name = "NegativeDelay",
     .matches = {{2, {{1, "key s"}}, {{2, 1}}}},
     .outcomeColour = 9,
     .delayEntry = "-100",
     .tickMs = 65436},
    {.name = "NoDelay",
     .matches = {{2, {{1, "key s"}}, {{2, 1}}}},
     .outcomeColour = 9,
     .delayEntry = "0",
     .tickMs = 0},
};

INSTANTIATE_TEST_SUITE_P(Matches, MatchScenario, testing::ValuesIn(kScenarios),
                         [](const testing::TestParamInfo<Scenario>& param) {
                             return param.param.name;
                         });

// After a wipe the arena holds only its four walls (and the progress bars above the top wall).
void ExpectBareArena(const std::vector<std::uint8_t>& pix) {
    for (int y = 0; y < kHeight; ++y) {
        if (y == 7 || y == 10 || y == 13) continue;  // the bars
        for (int x = 0; x < kWidth; ++x) {
            const bool wall = (y >= 1 && (x <= 2 || x >= 638)) || (y >= 16 && y <= 18) || y >= 478;
            ASSERT_EQ(At(pix, x, y), wall ? 15 : 0) << "at (" << x << ", " << y << ")";
        }
    }
}

// A dotted bar from column 0 to `end`: nothing of it right of `end`, and its dots reach to within
// one pattern length of `end`. Columns 0-2 and 638-639 are under the bar or the side walls.
void ExpectBar(const std::vector<std::uint8_t>& pix, int row, int colour, int end) {
    int rightmost = -1;
    for (int x = 0; x < kWidth; ++x) {
        const int c = At(pix, x, row);
        const bool wall = x <= 2 || x >= 638;
        if (c == colour) rightmost = x;
        const bool allowed = c == (wall ? 15 : 0) || (c == colour && x <= std::max(end, 0));
        ASSERT_TRUE(allowed) << "row " << row << " column " << x << " colour " << c;
    }
    if (end >= 3) {
        EXPECT_GE(rightmost, std::min(end, 639) - 15) << "row " << row;
    }
}

// Three players: cycle 3 crashes early; cycles 1 and 2 run long rounds, the wipe at tick 1921
// clears every trail, and in tick 1938 cycle 1 crosses where its own trail ran along row 22 before
// the wipe; it crashes into the top wall in tick 1942 instead.
TEST(MatchWipe, ClearsTrailsAndBarsWhileCyclesGoOn) {
    const std::vector<ShotAt> shots = {{1, "t1"},       {639, "t639"},   {640, "t640"},
                                       {700, "t700"},   {1280, "t1280"}, {1500, "t1500"},
                                       {1920, "t1920"}, {1921, "t1921"}, {1930, "t1930"}};
    Scenario s{.name = "Wipe",
               .matches = {{3,
                            {{2, "key M"},
                             {457, "key s"},
                             {458, "key 6"},
                             {732, "key 5"},
                             {752, "key d"},
                             {1179, "key 4"},
                             {1200, "key f"},
                             {1449, "key 8"},
                             {1491, "key e"},
                             {1817, "key 6"}},
                            {{339, 3}, {1942, 1}},
                            {},
                            shots}},
               .outcomeColour = 9};
    const Built built = Build(s);
    const HeadlessRun run = RunScript(built.script);
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(ReadTones(run), built.tones);
    ExpectOutcomeText(ReadPix(run, "final"), 9);

    for (const ShotAt& shot : shots) {
        SCOPED_TRACE(shot.name);
        const std::vector<std::uint8_t> pix = ReadPix(run, shot.name);
        ASSERT_EQ(pix.size(), static_cast<std::size_t>(kWidth * kHeight));
        const int sinceWipe = shot.tick <= 1920 ? shot.tick : shot.tick - 1920;
        ExpectBar(pix, 7, 1, sinceWipe);
        ExpectBar(pix, 10, 2, sinceWipe - 640);
        ExpectBar(pix, 13, 3, sinceWipe - 1280);
    }
    // Tick 1 draws the first pixels before the first wipe erases them; tick 1921 likewise.
    ExpectBareArena(ReadPix(run, "t1"));
    ExpectBareArena(ReadPix(run, "t1921"));
    // Before the wipe cycle 3's trail is still there; nine ticks after it only the new heads are.
    EXPECT_EQ(At(ReadPix(run, "t1920"), 400, 19), 14);
    const std::vector<std::uint8_t> after = ReadPix(run, "t1930");
    for (int y = 19; y <= 477; ++y)
        for (int x = 3; x <= 637; ++x) {
            int want = 0;
            if (x == 296 && y >= 30 && y <= 38) want = 15;   // cycle 1 heading up
            if (y == 100 && x >= 470 && x <= 478) want = 9;  // cycle 2 heading right
            ASSERT_EQ(At(after, x, y), want) << "at (" << x << ", " << y << ")";
        }
}

}  // namespace
