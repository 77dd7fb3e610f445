#include "hosts/window/options.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Parsed {
    bool ok;
    window::Options options;
    std::string error;
};

Parsed Parse(std::vector<const char*> args) {
    args.insert(args.begin(), "brimvolt");
    Parsed parsed;
    parsed.ok = window::ParseOptions(static_cast<int>(args.size()), args.data(), parsed.options,
                                     parsed.error);
    return parsed;
}

TEST(WindowOptions, NoneGivenIsThePlainGame) {
    const Parsed parsed = Parse({});
    EXPECT_TRUE(parsed.ok);
    EXPECT_TRUE(parsed.options.tonesLog.empty());
    EXPECT_TRUE(parsed.options.finalShot.empty());
}

TEST(WindowOptions, FileOptionsTakeTheNextArgument) {
    const Parsed parsed = Parse({"--final-shot", "a.png", "--tones-log", "t.log"});
    ASSERT_TRUE(parsed.ok) << parsed.error;
    EXPECT_EQ(parsed.options.finalShot, "a.png");
    EXPECT_EQ(parsed.options.tonesLog, "t.log");
}

TEST(WindowOptions, SeatOptionsGoToTheSeats) {
    const Parsed parsed =
        Parse({"--bot", "2:hard", "--final-shot", "a.png", "--pad", "1=2", "--bot-seed", "7"});
    ASSERT_TRUE(parsed.ok) << parsed.error;
    EXPECT_EQ(parsed.options.seats.bots, (std::vector<seats::BotSeat>{{2, seats::Level::Hard}}));
    EXPECT_EQ(parsed.options.seats.pads, (std::vector<seats::PadSeat>{{1, 2}}));
    EXPECT_EQ(parsed.options.seats.seed, 7u);
    EXPECT_EQ(parsed.options.finalShot, "a.png");
}

TEST(WindowOptions, HelpAndVersionWinOverWhatFollows) {
    const Parsed help = Parse({"--bot", "2", "--help", "--fast"});
    ASSERT_TRUE(help.ok) << help.error;
    EXPECT_TRUE(help.options.help);
    const Parsed version = Parse({"--version", "--tones-log"});
    ASSERT_TRUE(version.ok) << version.error;
    EXPECT_TRUE(version.options.version);
    EXPECT_FALSE(version.options.help);
}

TEST(WindowOptions, BadCommandLinesSayWhy) {
    const struct {
        std::vector<const char*> args;
        const char* error;
    } cases[] = {
        {{"--tones-log"}, "--tones-log needs a file name"},
        {{"--final-shot", ""}, "--final-shot needs a file name"},
        {{"--fast"}, "unknown option --fast"},
        {{"10"}, "unknown option 10"},
        {{"--bot"}, "missing value for --bot"},
        {{"--bot", "2", "--pad", "2=1"}, "cycle 2 is given twice"},
    };
    for (const auto& c : cases) {
        const Parsed parsed = Parse(c.args);
        EXPECT_FALSE(parsed.ok);
        EXPECT_EQ(parsed.error, c.error);
    }
}

}  // namespace
