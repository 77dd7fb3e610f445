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

TEST(WindowOptions, BadCommandLinesSayWhy) {
    const struct {
        std::vector<const char*> args;
        const char* error;
    } cases[] = {
        {{"--tones-log"}, "--tones-log needs a file name"},
        {{"--final-shot", ""}, "--final-shot needs a file name"},
        {{"--fast"}, "unknown option --fast"},
        {{"10"}, "unknown option 10"},
    };
    for (const auto& c : cases) {
        const Parsed parsed = Parse(c.args);
        EXPECT_FALSE(parsed.ok);
        EXPECT_EQ(parsed.error, c.error);
    }
}

}  // namespace
