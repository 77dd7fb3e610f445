/*
 * Checks how the window program's command line becomes options, without opening a window. Each
 * test hands its arguments to one helper, which calls the parser and gathers the verdict, the
 * options and the error text into one value. Accepted lines are then checked field by field, and
 * refused ones by their exact message, so rewording an error in the parser means changing the
 * table here too.
 */
#include "hosts/window/options.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The verdict has no default and is set from the parser's return value; the error text is printed
// when a line that should parse is refused.
struct Parsed {
    bool ok;
    window::Options options;
    std::string error;
};

Parsed Parse(std::vector<const char*> args) {
    // The parser takes main's argument layout, so a program name has to fill slot 0; without it
    // the first option under test would sit there. No null pointer follows the last argument, so
    // the count alone marks the end.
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
    // "2:hard" is cycle 2 at level Hard, while "1=2" gives cycle 1 to pad 2. The two must name
    // different cycles, since a bot and a pad on the same one are refused as given twice.
    EXPECT_EQ(parsed.options.seats.bots, (std::vector<seats::BotSeat>{{2, seats::Level::Hard}}));
    EXPECT_EQ(parsed.options.seats.pads, (std::vector<seats::PadSeat>{{1, 2}}));
    EXPECT_EQ(parsed.options.seats.seed, 7u);
    EXPECT_EQ(parsed.options.finalShot, "a.png");
}

TEST(WindowOptions, HelpAndVersionWinOverWhatFollows) {
    // On its own --fast is an unknown option, so success here shows that nothing after --help is
    // judged. The --tones-log without a file name plays the same part after --version.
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
        {{"--join"}, "missing value for --join"},
        {{"--join", "example.org"},
         "an address is HOST[:PORT]/ROOM or the room's link http://HOST:PORT/ROOM, with the "
         "room's name after the slash"},
        {{"--join", "a/r", "--host"}, "--join and --host cannot go together"},
        {{"--seat", "2"}, "--seat needs --join or --host"},
        {{"--watch"}, "--watch needs --join or --host"},
        {{"--join", "a/r", "--seat", "5"}, "--seat takes a cycle from 1 to 4, not 5"},
        {{"--join", "a/r", "--seat", "1", "--watch"}, "--seat and --watch cannot go together"},
        {{"--host", "--replay", "x.rec"}, "--replay cannot go with --join or --host"},
        {{"--host", "--name", "a b"}, "--name takes 1 to 32 letters, digits, _ and -, not a b"},
        {{"--host", "--seat", "1", "--pad", "2=1"}, "online, a pad drives the cycle of --seat"},
        {{"--port", "9000"}, "--port needs --host"},
        {{"--host", "--watch"}, "--watch goes with --join: --host's owner plays"},
        {{"--join", "a/r", "--port", "9000"}, "--port needs --host"},
        {{"--host", "--port", "70000"}, "--port takes a port from 1 to 65535, not 70000"},
    };
    for (const auto& c : cases) {
        // The helper takes its arguments by value, so the program name goes into a copy and the
        // table row stays as written.
        const Parsed parsed = Parse(c.args);
        EXPECT_FALSE(parsed.ok);
        EXPECT_EQ(parsed.error, c.error);
    }
}

TEST(WindowOptions, OnlinePlayTakesTheRoomSeatAndName) {
    // A bot may be seated in an online game: here it has cycle 4 beside the player's 3.
    const Parsed joined = Parse(
        {"--join", "play.example.org:9000/den", "--seat", "3", "--name", "ana", "--bot", "4"});
    ASSERT_TRUE(joined.ok) << joined.error;
    EXPECT_EQ(joined.options.join, "play.example.org:9000/den");
    EXPECT_EQ(joined.options.seat, 3);
    EXPECT_EQ(joined.options.name, "ana");
    EXPECT_TRUE(joined.options.Online());
    const Parsed hosted = Parse({"--host", "--seat", "1", "--port", "9000"});
    ASSERT_TRUE(hosted.ok) << hosted.error;
    EXPECT_TRUE(hosted.options.host && hosted.options.seat == 1 && hosted.options.Online());
    EXPECT_EQ(hosted.options.port, 9000);
}

}  // namespace
