// A long session: matches of two to four cycles, one after another, with seeded random keys for
// every player, well past a million match ticks at no delay. Played in this process by a bot at
// the keyboard (recorded), then replayed twice through the headless runner. Every match must reach
// its outcome screen, the heap must hold at every outcome screen just what it held at the first,
// and all three runs must give the same tones and shots, byte for byte, and end with status 0.
#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <new>
#include <random>
#include <string>

#include "game/program.h"
#include "game/state.h"
#include "hosts/headless/headless.h"
#include "hosts/headless/script.h"
#include "keyentry/key_entry.h"
#include "platform/devices/machine.h"
#include "platform/graphics/stroked_font.h"
#include "recording/writer.h"
#include "tests/support/headless_run.h"

// ---- The heap in use, counted by every allocation of this process.

namespace {
std::atomic<std::int64_t> heapBytes{0};
}  // namespace

void* operator new(std::size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    heapBytes += static_cast<std::int64_t>(malloc_usable_size(p));
    return p;
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void operator delete(void* p) noexcept {
    if (p == nullptr) return;
    heapBytes -= static_cast<std::int64_t>(malloc_usable_size(p));
    std::free(p);
}
void operator delete[](void* p) noexcept {
    operator delete(p);
}
void operator delete(void* p, std::size_t) noexcept {
    operator delete(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    operator delete(p);
}

namespace {

namespace fs = std::filesystem;

// The keys each player steers with, as the key help lists them.
constexpr const char* kPlayerKeys[4] = {
    "e d s f q a",
    "Kp8 Kp5 Kp4 Kp6 Kp0 KpPeriod",
    "Up Down Left Right Insert Home",
    "i k j l , m",
};

std::vector<pc::BiosKey> Keys(const std::string& names) {
    headless::Script script;
    headless::ScriptError error;
    EXPECT_TRUE(headless::ParseScript("key " + names, script, error)) << names;
    std::vector<pc::BiosKey> keys;
    for (const auto& event : script.events)
        keys.push_back(event.key);
    return keys;
}

// What the bot knows and has seen; the driver below is called at every host call.
struct Bot {
    std::mt19937 random{BRIM_SOAK_SEED};
    std::uint64_t targetTicks = BRIM_SOAK_TICKS;
    std::array<std::vector<pc::BiosKey>, 4> playerKeys;
    pc::BiosKey enter{};
    std::array<pc::BiosKey, 4> digits{};  // "2" to "5"
    pc::BiosKey zero{};

    bool delayGiven = false;
    bool quitting = false;
    int lastPeriod = -1;
    bool skipTick = false;  // a key of two reads (a cursor key) is still being read
    int crashesSeen = 0;
    std::uint64_t ticks = 0;
    int matches = 0;
    int outcomes = 0;
    int badOutcomes = 0;
    int outcomesTakenByHeldKey = 0;
    std::int64_t heapAtFirstOutcome = -1;
    std::int64_t heapMostOff = 0;  // the largest difference from it at a later outcome
};

Bot bot;

void Press(pc::BiosKey key, int seat = 0) {
    key_entry::Enter({.key = key, .origin = key_entry::Origin::Bot, .seat = seat});
}

// The outcome screen: the winner's (or the all-crashed) text alone, in one colour, mid-screen.
bool LooksLikeAnOutcome() {
    const auto& pixels = pc::machine.video.pixels;
    int ink = 0, colour = -1;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const int c = pixels[static_cast<std::size_t>(y * 640 + x)];
            if (c == 0) continue;
            if ((colour != -1 && c != colour) || y < 180 || y > 300) return false;
            colour = c;
            ++ink;
        }
    return pc::machine.video.mode == pc::VideoMode::Graphics && ink > 50;
}

int CrashedCount() {
    int n = 0;
    for (const Cycle& cycle : cycles)
        n += cycle.crashed;
    return n;
}

void Drive(const key_entry::Moment&) {
    auto& keyboard = pc::machine.keyboard;
    if (!keyboard.Empty()) return;
    if (!bot.delayGiven) {  // the delay prompt: no delay at all
        bot.delayGiven = true;
        Press(bot.zero);
        Press(bot.enter);
        return;
    }
    if (playerCount == 5) {  // the farewell waits for a key
        Press(bot.enter);
        return;
    }
    if (aliveCount >= 2) {  // a match: at most one key a tick, read at once by the tick's poll
        if (periodLeft == bot.lastPeriod) return;  // not a tick's first call
        bot.lastPeriod = periodLeft;
        ++bot.ticks;
        if (bot.skipTick) {
            bot.skipTick = false;
            return;
        }
        if (bot.random() % 3 != 0) return;
        const int seat = static_cast<int>(bot.random() % static_cast<unsigned>(playerCount));
        const auto& keys = bot.playerKeys[static_cast<std::size_t>(seat)];
        const pc::BiosKey key = keys[bot.random() % keys.size()];
        bot.skipTick = key.character == 0;
        Press(key, seat + 1);
        return;
    }
    if (playerCount >= 2 && playerCount <= 4) {
        // After the match: first the crash tones' waits, then the outcome screen's wait for a key.
        if (CrashedCount() != bot.crashesSeen) {
            bot.crashesSeen = CrashedCount();
            return;
        }
        ++bot.outcomes;
        if (!LooksLikeAnOutcome()) ++bot.badOutcomes;
        if (bot.heapAtFirstOutcome < 0) bot.heapAtFirstOutcome = heapBytes;
        bot.heapMostOff = std::max(bot.heapMostOff, std::abs(heapBytes - bot.heapAtFirstOutcome));
        Press(bot.enter);
        return;
    }
    // The menu waits for its answer. A match whose last tick read the first half of a cursor key
    // has its outcome screen taken at once by the second half, without a wait.
    if (bot.skipTick && bot.lastPeriod != -1) ++bot.outcomesTakenByHeldKey;
    if (bot.quitting) return;
    bot.quitting = bot.ticks >= bot.targetTicks;
    const int players = bot.quitting ? 5 : 2 + static_cast<int>(bot.random() % 3);
    if (!bot.quitting) ++bot.matches;
    bot.crashesSeen = 0;
    bot.lastPeriod = -1;
    bot.skipTick = false;
    Press(bot.digits[static_cast<std::size_t>(players - 2)]);
    Press(bot.enter);
}

std::string ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Shots every 20 s of program time; the script's clock runs beside the recording's.
std::string ShotLines(std::uint64_t untilMs) {
    std::string lines;
    for (std::uint64_t at = 20000, n = 1; at < untilMs; at += 20000, ++n)
        lines += "wait 20000\nshot s" + std::to_string(n) + "\n";
    return lines;
}

TEST(Soak, AMillionTicksOfRandomMatches) {
    for (std::size_t i = 0; i < 4; ++i)
        bot.playerKeys[i] = Keys(kPlayerKeys[i]);
    bot.enter = Keys("Enter")[0];
    bot.zero = Keys("0")[0];
    const auto digits = Keys("2 3 4 5");
    std::copy(digits.begin(), digits.end(), bot.digits.begin());

    const fs::path work = fs::temp_directory_path() / ("brim-soak-" + std::to_string(getpid()));
    fs::create_directories(work / "in-process");
    const fs::path recordingPath = work / "session.rec";
    const std::uint64_t maxMs = 1'000'000'000;

    // In this process, in the folder with the data files.
    const fs::path previous = fs::current_path();
    fs::current_path(BRIM_BIN_DIR);
    // The fonts are loaded on first use, the menu title's in a font picked at random: loaded
    // now, the heap at the first outcome holds all that a session keeps.
    for (int font = 1; font <= 3; ++font)
        ASSERT_NE(LoadStrokedFont(font), nullptr);
    headless::Start({.outDir = (work / "in-process").string(), .writeTones = true, .maxMs = maxMs},
                    {});
    key_entry::SetDriver(Drive);
    std::string error;
    ASSERT_TRUE(recording::StartRecording(recordingPath.string(), {}, error)) << error;
    int status = -1;
    try {
        RunProgram();
    } catch (const headless::ProgramEnded& end) {
        status = end.code;
    }
    const std::uint64_t endMs = headless::Now();
    ASSERT_TRUE(recording::StopRecording());
    fs::current_path(previous);

    EXPECT_EQ(status, 0);
    EXPECT_GE(bot.ticks, bot.targetTicks);
    EXPECT_GT(bot.matches, 100);
    EXPECT_EQ(bot.outcomes + bot.outcomesTakenByHeldKey, bot.matches)
        << "every match ends on its outcome screen";
    EXPECT_EQ(bot.badOutcomes, 0);
    EXPECT_EQ(bot.heapMostOff, 0) << "heap bytes at the first outcome: " << bot.heapAtFirstOutcome;
    std::printf(
        "soak: %llu ticks, %d matches (%d outcomes taken by a held key), %llu ms of "
        "program time, heap %lld bytes\n",
        static_cast<unsigned long long>(bot.ticks), bot.matches, bot.outcomesTakenByHeldKey,
        static_cast<unsigned long long>(endMs), static_cast<long long>(bot.heapAtFirstOutcome));

    // The recording twice through the runner, at once.
    const std::string script = ReadWhole(recordingPath) + ShotLines(endMs);
    auto replay = [&] {
        return test_support::RunHeadless(BRIM_HEADLESS, BRIM_BIN_DIR, script, maxMs);
    };
    auto first = std::async(std::launch::async, replay);
    auto second = std::async(std::launch::async, replay);
    const test_support::HeadlessRun a = first.get(), b = second.get();
    EXPECT_EQ(a.exitCode, 0);
    EXPECT_EQ(b.exitCode, 0);
    const std::string tones = ReadWhole(work / "in-process" / "tones.log");
    EXPECT_GT(tones.size(), 1000u);
    EXPECT_TRUE(ReadWhole(a.outDir / "out" / "tones.log") == tones);
    EXPECT_TRUE(ReadWhole(b.outDir / "out" / "tones.log") == tones);
    int shots = 0;
    for (const auto& file : fs::directory_iterator(a.outDir / "out")) {
        if (file.path().extension() != ".png") continue;
        ++shots;
        EXPECT_TRUE(ReadWhole(file.path()) == ReadWhole(b.outDir / "out" / file.path().filename()))
            << file.path().filename();
    }
    EXPECT_GT(shots, 3);
    fs::remove_all(work);
}

}  // namespace
