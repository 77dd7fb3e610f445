// The seats in a whole session of the program on the headless host, watched from beside the seat
// driver: what the bots believe against what the game really did, and what their keys do.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "game/program.h"
#include "game/state.h"
#include "hosts/headless/headless.h"
#include "keyentry/key_entry.h"
#include "platform/devices/machine.h"
#include "seats/seat_keys.h"
#include "seats/seating.h"

namespace {

// The menu's answers for two matches of `players` one after the other, at tick delay 0.
std::string TwoMatches(int players) {
    const std::string p = std::to_string(players);
    return "type 0\nkey Enter\ntype " + p + "\nkey Enter\nwait 100000\nkey Space\ntype " + p +
           "\nkey Enter\n";
}

std::function<void()> atTick;  // after the seat driver, at the poll that starts a tick
std::uint64_t seenTick = 0;
int matchesSeen = 0;
std::vector<int> botKeysPerMatch;
std::vector<std::uint64_t> firstBotKeyTick;  // per match
std::uint64_t lastMatchTick = 0;             // of the match before

void Beside(const key_entry::Moment& moment) {
    const std::uint64_t before = seats::seating.view.tick;
    seats::Drive(moment);
    const auto& view = seats::seating.view;
    if (!view.inMatch) return;
    if (view.tick < seenTick || matchesSeen == 0) {
        ++matchesSeen;
        botKeysPerMatch.push_back(0);
        firstBotKeyTick.push_back(0);
        lastMatchTick = seenTick;
    }
    seenTick = view.tick;
    if (view.tick != before && atTick) atTick();
}

void CountBotKeys(const key_entry::Moment&, const key_entry::Entry& entry) {
    if (entry.origin != key_entry::Origin::Bot || botKeysPerMatch.empty()) return;
    if (botKeysPerMatch.back()++ == 0) firstBotKeyTick.back() = seats::seating.view.tick;
}

// Runs the program to its end; the exit status.
int RunSession(const std::string& keys, const std::vector<seats::BotSeat>& bots, std::uint64_t seed,
               seats::AnswerWait wait = {}) {
    EXPECT_EQ(::chdir(BRIM_BIN_DIR), 0);
    seenTick = 0;
    matchesSeen = 0;
    botKeysPerMatch.clear();
    firstBotKeyTick.clear();
    headless::Script script;
    headless::ScriptError bad;
    EXPECT_TRUE(headless::ParseScript(keys, script, bad)) << bad.message;
    headless::Options options;
    std::string folder = ::testing::TempDir() + "brim-seating-XXXXXX";
    EXPECT_NE(::mkdtemp(folder.data()), nullptr);
    options.outDir = folder;
    headless::Start(options, std::move(script));
    seats::InstallBots(bots, seed, wait);
    key_entry::SetDriver(&Beside);
    key_entry::SetObserver(&CountBotKeys);
    int status = -1;
    try {
        RunProgram();
    } catch (const headless::ProgramEnded& end) {
        status = end.code;
    }
    seats::StopPrograms();
    std::filesystem::remove_all(folder);
    return status;
}

TEST(Seating, TheArenaViewFollowsEveryCycleAndThePeriodThroughTwoMatches) {
    // The view counts the period from the wipes it sees: the bars that overwrite the wall's pixels
    // at ticks 640 and 1,280 of a period are no wipe.
    int checked = 0, longestPeriod = 0;
    atTick = [&] {
        const auto& view = seats::seating.view;
        if (view.tick < 2) return;
        EXPECT_EQ(view.ticksSinceWipe + periodLeft, 1919) << "at tick " << view.tick;
        longestPeriod = std::max(longestPeriod, view.ticksSinceWipe);
        if (view.ticksSinceWipe < 2) return;  // a turn in the wipe's tick shows only later
        for (int i = 0; i < playerCount; ++i) {
            const Cycle& cycle = cycles[static_cast<std::size_t>(i)];
            const seats::SeenCycle& seen = view.cycles[static_cast<std::size_t>(i)];
            if (cycle.crashed) continue;
            ASSERT_TRUE(seen.alive) << "cycle " << i + 1 << " at tick " << view.tick;
            EXPECT_EQ(seen.x, cycle.x) << "cycle " << i + 1 << " at tick " << view.tick;
            EXPECT_EQ(seen.y, cycle.y) << "cycle " << i + 1 << " at tick " << view.tick;
            EXPECT_EQ(seats::GameCode(seen.heading), static_cast<int>(cycle.heading));
            EXPECT_EQ(seen.speed, cycle.speed);
            ++checked;
        }
    };
    const int status =
        RunSession(TwoMatches(2), {{1, seats::Level::Normal}, {2, seats::Level::Normal}}, 3);
    atTick = nullptr;
    EXPECT_EQ(status, headless::kStatusNoMoreKeys);
    EXPECT_EQ(matchesSeen, 2);
    EXPECT_GT(longestPeriod, 1300) << "no match ran past the third bar";
    EXPECT_GT(checked, 4000);
}

TEST(Seating, BotsOnCycleThreePressInEveryMatchOfASession) {
    // Cycle 1, nobody's, runs into the top wall; cycles 2 and 3 play on.
    const int status =
        RunSession(TwoMatches(3), {{2, seats::Level::Easy}, {3, seats::Level::Easy}}, 3);
    EXPECT_EQ(status, headless::kStatusNoMoreKeys);
    ASSERT_EQ(botKeysPerMatch.size(), 2u);
    EXPECT_GT(botKeysPerMatch[0], 10);
    EXPECT_GT(botKeysPerMatch[1], 10);
    // As early in the second match as in the first, however long the first ran.
    ASSERT_GT(lastMatchTick, 200u);
    EXPECT_LT(firstBotKeyTick[0], 100u);
    EXPECT_LT(firstBotKeyTick[1], 100u);
}

TEST(Seating, NeitherSeatOfTwoHardBotsRunsIntoAWallWithRoomToTurn) {
    // Seeds at which two hard bots racing side by side to the top wall once both had to turn at
    // one tick: the second's key waited, and it crashed with the arena open in front of it.
    for (const std::uint64_t seed : {7, 10, 19, 20, 30, 32, 33, 36, 38, 40}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        bool crashed = false;
        atTick = [&] {
            crashed = crashed || cycles[0].crashed || cycles[1].crashed;
            if (seats::seating.view.tick == 600) throw headless::ProgramEnded{0};
        };
        const int status = RunSession("type 0\nkey Enter\ntype 2\nkey Enter\n",
                                      {{1, seats::Level::Hard}, {2, seats::Level::Hard}}, seed);
        atTick = nullptr;
        EXPECT_EQ(status, 0);
        EXPECT_FALSE(crashed);
    }
}

TEST(Seating, HardPlayersAloneFinishTheirMatchAndAnyoneElseKeepsThemCareful) {
    // Seeds at which two hard bots used to run on past 20,000 ticks, each keeping its own space.
    for (const std::uint64_t seed : {1, 2}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::uint64_t lastTick = 0;
        atTick = [&] { lastTick = seats::seating.view.tick; };
        const int status = RunSession("type 0\nkey Enter\ntype 2\nkey Enter\n",
                                      {{1, seats::Level::Hard}, {2, seats::Level::Hard}}, seed);
        atTick = nullptr;
        EXPECT_EQ(status, headless::kStatusNoMoreKeys);  // on the outcome screen
        EXPECT_LT(lastTick, 12000u);
    }

    // Cycle 3 is a person who does not steer (it runs into the bottom wall), or a weaker bot.
    // While it runs the hard bots play carefully; once it is out they are among equals.
    for (const bool person : {true, false}) {
        SCOPED_TRACE(person ? "a person on cycle 3" : "a normal bot on cycle 3");
        std::vector<seats::BotSeat> bots = {{1, seats::Level::Hard}, {2, seats::Level::Hard}};
        if (!person) bots.push_back({3, seats::Level::Normal});
        int careful = 0, among = 0;
        atTick = [&] {
            if (seats::seating.view.tick < 2) return;  // the cycles have not all been seen yet
            const bool equals = seats::seating.bots.front().amongEquals;
            EXPECT_EQ(equals, cycles[2].crashed != 0) << "at tick " << seats::seating.view.tick;
            (equals ? among : careful)++;
            if (seats::seating.view.tick == 600) throw headless::ProgramEnded{0};
        };
        RunSession("type 0\nkey Enter\ntype 3\nkey Enter\n", bots, 1);
        atTick = nullptr;
        EXPECT_GT(careful, 100);
        if (person) {
            EXPECT_GT(among, 100);
        }
    }
}

// A player's own program, as a shell script in a file of its own.
std::string Program(const std::string& name, const std::string& body) {
    const std::string path = ::testing::TempDir() + name + "-" + std::to_string(::getpid()) + ".sh";
    std::ofstream(path) << body;
    return "sh " + path;
}

std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(Seating, AProgramIsToldEveryTickAndItsKeysAct) {
    // It turns left at its first chance, then answers none; it keeps what it was told.
    const std::string log = ::testing::TempDir() + "told-" + std::to_string(::getpid());
    const std::string program = Program("left-once", "echo \"seat $BRIMVOLT_SEAT\" >> " + log +
                                                         "\nfirst=1\n"
                                                         "while read -r line; do\n"
                                                         "  echo \"$line\" >> " +
                                                         log +
                                                         "\n"
                                                         "  [ \"$line\" = go ] || continue\n"
                                                         "  if [ $first = 1 ]; then echo left; "
                                                         "first=0; else echo none; fi\n"
                                                         "done\n");
    std::filesystem::remove(log);
    int cycle2xAtTick3 = 0;
    atTick = [&] {
        if (seats::seating.view.tick == 3) cycle2xAtTick3 = cycles[1].x;
    };
    // Cycle 1 is nobody's: it runs up into the wall at tick 459, long after cycle 2 has gone left
    // into the other.
    const int status =
        RunSession("type 0\nkey Enter\ntype 2\nkey Enter\n", {{2, seats::Level::Exec, program}}, 4);
    atTick = nullptr;
    EXPECT_EQ(status, headless::kStatusNoMoreKeys);
    // Its answer to "tick 2" entered at the poll that starts tick 3 and moved it left in tick 3.
    EXPECT_EQ(cycle2xAtTick3, 359);

    const auto lines = Lines(log);
    ASSERT_GT(lines.size(), 10u);
    EXPECT_EQ(lines[0], "seat 2");
    EXPECT_EQ(lines[1], "match 2 2 17");  // seed 4: 4 x 4 + seat 2 - 1
    EXPECT_EQ(lines[2], "tick 2");
    std::uint64_t expected = 2;
    int goes = 0, pixels = 0;
    std::vector<std::string> fates;
    for (std::size_t i = 2; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.starts_with("tick ")) {
            EXPECT_EQ(line, "tick " + std::to_string(expected++));
        } else if (line == "go") {
            ++goes;
        } else if (line.starts_with("px ")) {
            ++pixels;
        } else if (line.starts_with("key ")) {
            fates.push_back(line);
        } else {
            EXPECT_TRUE(line.starts_with("end ")) << line;
            EXPECT_EQ(i, lines.size() - 1);
        }
    }
    EXPECT_EQ(goes, static_cast<int>(expected - 2));
    EXPECT_GT(pixels, 3000);  // the walls, at the first message
    ASSERT_GE(fates.size(), 2u);
    EXPECT_EQ(fates[0], "key none");
    EXPECT_EQ(fates[1], "key entered");
    EXPECT_EQ(lines.back(), "end 1");
    std::filesystem::remove(log);
}

TEST(Seating, AProgramHearsANewSeedInEveryMatchAndTheSameAtEveryRun) {
    const std::string log = ::testing::TempDir() + "seeds-" + std::to_string(::getpid());
    const std::string program = Program("seeds",
                                        "while read -r line; do\n"
                                        "  case $line in match*) echo \"$line\" >> " +
                                            log +
                                            ";; go) echo none;; esac\n"
                                            "done\n");
    std::vector<std::vector<std::string>> runs;
    for (int run = 0; run < 2; ++run) {
        std::filesystem::remove(log);
        RunSession(TwoMatches(2), {{2, seats::Level::Exec, program}}, 4);
        runs.push_back(Lines(log));
    }
    std::filesystem::remove(log);
    ASSERT_EQ(runs[0].size(), 2u);
    EXPECT_EQ(runs[0][0], "match 2 2 17");  // the first: 4 x 4 + seat 2 - 1
    EXPECT_EQ(runs[0][1], "match 2 2 " + std::to_string(seats::ProgramSeed(4, 2, 2)));
    EXPECT_NE(runs[0][0], runs[0][1]);
    EXPECT_EQ(runs[0], runs[1]);
    // Every seat's and every match's differ, and each keeps the form SEED x 4 + seat - 1.
    std::vector<std::uint64_t> seen;
    for (std::uint64_t match = 1; match <= 50; ++match)
        for (int seat = 1; seat <= 4; ++seat) {
            const std::uint64_t seed = seats::ProgramSeed(7, match, seat);
            EXPECT_EQ(seed % 4, static_cast<std::uint64_t>(seat - 1));
            seen.push_back(seed);
        }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
}

TEST(Seating, WhatAProgramStartsEndsWithTheSession) {
    // It leaves a sleeper in the background and exits itself when its input ends.
    const std::string pidFile = ::testing::TempDir() + "sleeper-" + std::to_string(::getpid());
    std::filesystem::remove(pidFile);
    const std::string program =
        Program("sleeper", "sleep 30 &\necho $! > " + pidFile +
                               "\nwhile read -r line; do [ \"$line\" = go ] && echo none; done\n"
                               "exit 0\n");
    RunSession("type 0\nkey Enter\ntype 2\nkey Enter\n", {{2, seats::Level::Exec, program}}, 1);
    const auto lines = Lines(pidFile);
    std::filesystem::remove(pidFile);
    ASSERT_EQ(lines.size(), 1u);
    const std::string stat = "/proc/" + lines[0] + "/stat";
    // Gone, or a corpse waiting for its new parent to bury it.
    const auto ended = [&] {
        std::ifstream in(stat);
        std::string pid, name, state;
        return !(in >> pid >> name >> state) || state == "Z";
    };
    for (int i = 0; i < 100 && !ended(); ++i)
        ::usleep(10000);
    EXPECT_TRUE(ended()) << "the sleeper " << lines[0] << " outlived the session";
}

TEST(Seating, AProgramThatGoesWrongIsSaidOnceAndTheGameGoesOn) {
    const struct {
        const char* name;
        const char* body;
        const char* said;
    } cases[] = {
        {"garbage", "while read -r line; do [ \"$line\" = go ] && echo jump; done\n",
         "answered \"jump\""},
        {"ends", "read -r line; exit 0\n", "ended"},
        {"floods", "while read -r line; do [ \"$line\" = go ] && echo none && echo none; done\n",
         "answered more than it was asked"},
        {"missing", "exec /nonexistent/brimvolt-bot\n", "ended"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::testing::internal::CaptureStderr();
        const int status = RunSession(
            "type 0\nkey Enter\ntype 2\nkey Enter\n",
            {{1, seats::Level::Hard}, {2, seats::Level::Exec, Program(c.name, c.body)}}, 1);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, headless::kStatusNoMoreKeys);  // the match was played to its outcome
        const auto at = said.find(c.said);
        EXPECT_NE(at, std::string::npos) << said;
        EXPECT_EQ(said.find("cycle 2", said.find("cycle 2") + 1), std::string::npos)
            << "said more than once: " << said;
    }
}

TEST(Seating, InRealTimeALateAnswerCountsAsNoneAndIsSaidOnce) {
    // As the window asks: 5 ms an answer. This program thinks for 100 ms over its first answer,
    // which comes many ticks late, and then catches up: the late answers are thrown away, never
    // taken for a flood, and it plays on.
    const std::string slow = Program("slow",
                                     "first=1\n"
                                     "while read -r line; do\n"
                                     "  [ \"$line\" = go ] || continue\n"
                                     "  [ $first = 1 ] && sleep 0.1\n"
                                     "  first=0; echo none\n"
                                     "done\n");
    ::testing::internal::CaptureStderr();
    const int status = RunSession("type 0\nkey Enter\ntype 2\nkey Enter\n",
                                  {{2, seats::Level::Exec, slow}}, 1, {.ms = 5, .realTime = true});
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, headless::kStatusNoMoreKeys);
    const auto late = said.find("answers later than 5 ms");
    EXPECT_NE(late, std::string::npos) << said;
    EXPECT_EQ(said.find("answers later", late + 1), std::string::npos) << said;
    EXPECT_EQ(said.find("without keys"), std::string::npos) << said;

    // One that never catches up is stopped.
    const std::string hopeless = Program("hopeless",
                                         "while read -r line; do\n"
                                         "  [ \"$line\" = go ] && { sleep 0.03; echo none; }\n"
                                         "done\n");
    ::testing::internal::CaptureStderr();
    RunSession("type 0\nkey Enter\ntype 2\nkey Enter\n", {{2, seats::Level::Exec, hopeless}}, 1,
               {.ms = 5, .realTime = true});
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("answers behind; the cycle goes on"),
              std::string::npos);
}

}  // namespace
