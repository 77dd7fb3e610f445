// The runner's own stops and files, which scripts and tools rely on.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/headless_run.h"

namespace {

test_support::HeadlessRun RunScript(std::string_view script, std::uint64_t maxMs = 600000) {
    return test_support::RunHeadless(BRIM_HEADLESS, BRIM_BIN_DIR, script, maxMs);
}

TEST(HeadlessRunner, StopsWithItsOwnStatuses) {
    struct Case {
        const char* name;
        const char* script;
        std::uint64_t maxMs;
        int status;
        // Whether final.png must exist: a script refused at parsing leaves none, while a run
        // stopped by missing keys or the time limit still writes it.
        bool final;
    };
    const Case cases[] = {
        {"a bad script does not start", "type 10\nkey Nope\n", 600000, 2, false},
        {"no keys left", "type 10\n", 600000, 3, true},
        // A two-player match at 10 ms a tick is still running after one second.
        {"past the time limit", "type 10\nkey Enter\ntype 2\nkey Enter\n", 1000, 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto run = RunScript(c.script, c.maxMs);
        EXPECT_EQ(run.exitCode, c.status);
        EXPECT_EQ(std::filesystem::exists(run.outDir / "out" / "final.png"), c.final);
    }
}

TEST(HeadlessRunner, ShotsTellTheModeByTheirFiles) {
    // The first shot comes at 1 ms, before the first prompt is answered and so still in text;
    // typing 10 and Enter leads to graphics, 50 ms before the second shot.
    auto run = RunScript("wait 1\nshot text\ntype 10\nkey Enter\nwait 50\nshot graphics\n");
    EXPECT_EQ(run.exitCode, 3);
    const auto out = run.outDir / "out";
    for (const char* file : {"text.png", "text.txt", "text.attr", "graphics.png", "graphics.pix"})
        EXPECT_TRUE(std::filesystem::exists(out / file)) << file;
    // Both modes write a .png, so only the other extensions tell them apart and the wrong ones
    // must be absent.
    EXPECT_FALSE(std::filesystem::exists(out / "text.pix"));
    EXPECT_FALSE(std::filesystem::exists(out / "graphics.txt"));
    // One byte a pixel: 640 x 480 = 307,200.
    EXPECT_EQ(std::filesystem::file_size(out / "graphics.pix"), 640u * 480u);
}

}  // namespace
