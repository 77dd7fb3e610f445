// The keys computer players press, heard as they enter the keyboard buffer during a whole
// four-player match of bots on the headless host.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "game/program.h"
#include "hosts/headless/headless.h"
#include "keyentry/key_entry.h"
#include "seats/seat_keys.h"
#include "seats/seating.h"

namespace {

struct Heard {
    key_entry::Moment moment;
    key_entry::Entry entry;
};
std::vector<Heard> heard;

void Listen(const key_entry::Moment& moment, const key_entry::Entry& entry) {
    heard.push_back({moment, entry});
}

TEST(BotKeys, OneKeyATickAtMostAndOnlyTheCyclesOwn) {
    ASSERT_EQ(::chdir(BRIM_BIN_DIR), 0);
    headless::Script script;
    headless::ScriptError bad;
    // Tick delay 10: every tick moves the clock on by 10 ms, so keys at the same clock reach the
    // same tick's keyboard read.
    ASSERT_TRUE(headless::ParseScript("type 10\nkey Enter\ntype 4\nkey Enter\n", script, bad));
    headless::Options options;
    // The runner leaves its final picture in the output folder: a folder of this run's own.
    std::string folder = ::testing::TempDir() + "brim-bot-keys-XXXXXX";
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    options.outDir = folder;
    headless::Start(options, std::move(script));
    seats::InstallBots({{1, seats::Level::Hard},
                        {2, seats::Level::Normal},
                        {3, seats::Level::Easy},
                        {4, seats::Level::Random}},
                       9);
    key_entry::SetObserver(&Listen);
    int status = -1;
    try {
        RunProgram();
    } catch (const headless::ProgramEnded& end) {
        status = end.code;
    }
    EXPECT_EQ(status, headless::kStatusNoMoreKeys);  // the match ended on its outcome screen

    std::map<std::uint64_t, int> perClock;
    std::map<int, int> perSeat;
    for (const Heard& h : heard) {
        if (h.entry.origin != key_entry::Origin::Bot) continue;
        const pc::BiosKey key = h.entry.key;
        EXPECT_TRUE(seats::IsSeatKey(h.entry.seat, key))
            << "seat " << h.entry.seat << " pressed " << int(key.character) << "/"
            << int(key.scanCode);
        EXPECT_NE(key.character, 'D');
        EXPECT_FALSE(key.character == 0 && key.scanCode == 0x44);  // F10 reads as "D"
        EXPECT_EQ(++perClock[h.moment.clockMs], 1)
            << "two keys for the tick at " << h.moment.clockMs;
        ++perSeat[h.entry.seat];
    }
    for (int seat = 1; seat <= 4; ++seat)
        EXPECT_GT(perSeat[seat], 0) << "seat " << seat << " never pressed a key";
    std::filesystem::remove_all(folder);
}

}  // namespace
