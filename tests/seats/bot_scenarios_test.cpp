// Computer players in whole runs of the headless program.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/headless_run.h"

namespace {

using test_support::HeadlessRun;

constexpr int kWidth = 640;
constexpr std::uint8_t kColours[5] = {0, 15, 9, 14, 12};  // by cycle

// Tick delay 10, then the menu answer: a match of `players`.
std::string MatchScript(int players, const std::string& more = "") {
    return "type 10\nkey Enter\ntype " + std::to_string(players) + "\nkey Enter\n" + more;
}

HeadlessRun RunWith(const std::string& script, const std::vector<std::string>& args,
                    std::uint64_t maxMs = 600000) {
    return test_support::RunHeadless(BRIM_HEADLESS, BRIM_BIN_DIR, script, maxMs, args);
}

// The cycle whose colour the outcome screen is drawn in; 0 when none is.
int WinnerShown(const HeadlessRun& run) {
    const auto pix = test_support::ReadPix(run, "final");
    int shown = 0;
    for (int cycle = 1; cycle <= 4; ++cycle)
        if (std::count(pix.begin(), pix.end(), kColours[cycle]) > 0) {
            if (shown != 0) return -1;  // more than one colour: not an outcome screen
            shown = cycle;
        }
    return shown;
}

TEST(BotScenarios, ABotTurnsAwayFromTheWallItHeadsFor) {
    // Every other cycle runs straight on into a wall (or into another); the bot does not.
    for (int seat = 1; seat <= 4; ++seat) {
        SCOPED_TRACE("bot on cycle " + std::to_string(seat));
        auto run = RunWith(MatchScript(std::max(seat, 2)), {"--bot", std::to_string(seat)});
        EXPECT_EQ(run.exitCode, 3);  // waiting on the outcome screen, with no keys left
        EXPECT_EQ(WinnerShown(run), seat);
    }
}

TEST(BotScenarios, TwoBotsPlayTheSameMatchOnEveryRunAndTheSurvivorIsNamed) {
    const std::vector<std::string> args = {"--bot",  "1:normal",   "--bot",
                                           "2:easy", "--bot-seed", "9"};
    auto first = RunWith(MatchScript(2, "wait 3000\nshot middle\n"), args);
    auto second = RunWith(MatchScript(2, "wait 3000\nshot middle\n"), args);
    ASSERT_EQ(first.exitCode, 3);
    EXPECT_EQ(second.exitCode, 3);
    const auto middle = test_support::ReadPix(first, "middle");
    ASSERT_FALSE(middle.empty());
    EXPECT_EQ(middle, test_support::ReadPix(second, "middle"));
    EXPECT_EQ(test_support::ReadPix(first, "final"), test_support::ReadPix(second, "final"));
    const auto tones = test_support::ReadTones(first);
    EXPECT_EQ(tones, test_support::ReadTones(second));

    // One crash tone (100 Hz for cycle 1, 120 Hz for cycle 2); the other cycle won.
    ASSERT_EQ(tones.size(), 2u);
    ASSERT_TRUE(tones[0].hz == 100 || tones[0].hz == 120);
    EXPECT_EQ(WinnerShown(first), tones[0].hz == 100 ? 2 : 1);
}

TEST(BotScenarios, AHumanStillSteersAmongThreeBots) {
    // Cycle 1 starts at column 300 heading up; "s" turns it left some 30 ticks in.
    auto WhiteLeftOfStart = [](const std::vector<std::uint8_t>& pix) {
        int count = 0;
        for (int y = 400; y < 478; ++y)
            for (int x = 250; x < 299; ++x)
                if (pix[static_cast<std::size_t>(y * kWidth + x)] == 15) ++count;
        return count;
    };
    const std::vector<std::string> bots = {"--bot", "2:hard", "--bot", "3:hard", "--bot", "4:hard"};
    // The three bots would play on long after; the runner stops at its time limit.
    auto steered = RunWith(MatchScript(4, "wait 300\ntype s\nwait 300\nshot arena\n"), bots, 700);
    auto idle = RunWith(MatchScript(4, "wait 600\nshot arena\n"), bots, 700);
    EXPECT_EQ(steered.exitCode, 4);
    const auto turned = test_support::ReadPix(steered, "arena");
    const auto straight = test_support::ReadPix(idle, "arena");
    ASSERT_FALSE(turned.empty());
    ASSERT_FALSE(straight.empty());
    EXPECT_GE(WhiteLeftOfStart(turned), 20);
    EXPECT_EQ(WhiteLeftOfStart(straight), 0);
}

TEST(BotScenarios, APlayersProgramPlaysIsRecordedAndItsReplayRunsNothing) {
    const std::string tag = std::to_string(::getpid());
    const std::string marker = ::testing::TempDir() + "brim-exec-ran-" + tag;
    const std::string recordingPath = ::testing::TempDir() + "brim-exec-" + tag + ".rec";
    std::filesystem::remove(marker);
    const std::string command = "exec=touch " + marker +
                                "; exec python3 " BRIM_SOURCE_DIR
                                "/tools/example_bot/example_bot.py";
    auto live = RunWith(MatchScript(2), {"--bot", "1:normal", "--bot", "2:" + command, "--bot-seed",
                                         "3", "--record", recordingPath});
    ASSERT_EQ(live.exitCode, 3);
    EXPECT_TRUE(std::filesystem::exists(marker));
    std::filesystem::remove(marker);

    std::stringstream text;
    text << std::ifstream(recordingPath).rdbuf();
    EXPECT_NE(text.str().find("seat 2 bot exec\n"), std::string::npos) << text.str();
    EXPECT_EQ(text.str().find("touch"), std::string::npos);    // the command is not kept
    EXPECT_NE(text.str().find(" bot:2 "), std::string::npos);  // its keys are

    // The replay plays the recorded keys; the bot options it is given start nothing.
    auto replay = test_support::RunHeadless(BRIM_HEADLESS, BRIM_BIN_DIR, "", 600000,
                                            {"--keys", recordingPath});
    EXPECT_EQ(replay.exitCode, 3);
    EXPECT_EQ(test_support::ReadPix(replay, "final"), test_support::ReadPix(live, "final"));
    auto again = test_support::RunHeadless(BRIM_HEADLESS, BRIM_BIN_DIR, "", 600000,
                                           {"--keys", recordingPath, "--bot", "2:" + command});
    EXPECT_EQ(test_support::ReadPix(again, "final"), test_support::ReadPix(live, "final"));
    EXPECT_FALSE(std::filesystem::exists(marker));
    std::filesystem::remove(recordingPath);
}

TEST(BotScenarios, ABuiltInLevelRunAsAProgramPlaysLikeIt) {
    // Hard never loses to the yardstick; nor does it when it talks the players' protocol.
    for (const char* seed : {"1", "2", "3"}) {
        SCOPED_TRACE(std::string("seed ") + seed);
        auto run = RunWith(MatchScript(2), {"--bot", "1:random", "--bot",
                                            // NOLINTNEXTLINE(bugprone-suspicious-missing-comma)
                                            "2:exec=" BRIM_LEVEL_BOT " hard", "--bot-seed", seed});
        EXPECT_EQ(run.exitCode, 3);
        EXPECT_EQ(WinnerShown(run), 2);
    }
}

}  // namespace
