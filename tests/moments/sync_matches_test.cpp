// The sync test over seeded matches of computer players: at every tick the state of some ticks
// before is loaded and those ticks run again, and the state they reach must be the same. The bots
// decide from the picture and their own memory, so a forgotten piece of either shows here.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>

namespace {

struct SyncCase {
    std::string name;
    std::string bots;  // the runner's seat options
    std::string script;
    int syncTicks;
};

const std::string kTwo = "type 10\nkey Enter\ntype 2\nkey Enter\n";
const std::string kFour = "type 10\nkey Enter\ntype 4\nkey Enter\n";

const SyncCase kCases[] = {
    {"TwoBotsOneTickBack", "--bot 1:normal --bot 2:easy --bot-seed 1", kTwo, 1},
    {"TwoBotsEightTicksBack", "--bot 1:hard --bot 2:hard --bot-seed 2", kTwo, 8},
    {"FourBotsPastAWipe", "--bot 1:hard --bot 2:hard --bot 3:hard --bot 4:hard --bot-seed 3", kFour,
     5},
    // A person's keys among the bots', and a second match after the first's outcome.
    {"ScriptAndBotsTwoMatches", "--bot 2:normal --bot-seed 4",
     kTwo + "wait 400\ntype s\nwait 300\ntype e\nwait 20000\nkey Enter\nwait 1000\ntype 2\n"
            "key Enter\nwait 500\ntype f\n",
     30},
};

void PrintTo(const SyncCase& c, std::ostream* os) {
    *os << c.name;
}

std::string ReadAll(const std::filesystem::path& path) {
    std::stringstream text;
    text << std::ifstream(path, std::ios::binary).rdbuf();
    return text.str();
}

// Runs the runner in `dir` on its keys.txt with `options`; its exit status.
int RunIn(const std::filesystem::path& dir, const std::string& options) {
    const std::string command = "cd '" BRIM_BIN_DIR "' && '" BRIM_HEADLESS "' --keys '" +
                                (dir / "keys.txt").string() + "' --max-ms 30000 " + options +
                                " > /dev/null 2>> '" + (dir / "stderr").string() + "'";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The ticks run again leave no trace: the recording, the tones and the last picture are those of
// the run without the test.
TEST(SyncTest, ChangesNothingARunGives) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("brim_sync_same_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "keys.txt") << kCases[3].script;
    const std::string bots = "--bot 2:normal --bot-seed 5 ";
    const int plain = RunIn(dir, bots + "--out '" + (dir / "plain").string() + "' --record '" +
                                     (dir / "plain.rec").string() + "'");
    const int synced = RunIn(dir, bots + "--sync-test 12 --out '" + (dir / "synced").string() +
                                      "' --record '" + (dir / "synced.rec").string() + "'");
    EXPECT_EQ(plain, synced) << ReadAll(dir / "stderr");
    EXPECT_EQ(ReadAll(dir / "plain.rec"), ReadAll(dir / "synced.rec"));
    EXPECT_EQ(ReadAll(dir / "plain" / "tones.log"), ReadAll(dir / "synced" / "tones.log"));
    EXPECT_FALSE(ReadAll(dir / "plain" / "tones.log").empty());
    EXPECT_EQ(ReadAll(dir / "plain" / "final.png"), ReadAll(dir / "synced" / "final.png"));
    std::filesystem::remove_all(dir);
}

class SyncMatches : public testing::TestWithParam<SyncCase> {};

TEST_P(SyncMatches, EveryTickRunsAgainAlike) {
    const SyncCase& c = GetParam();
    const auto dir = std::filesystem::temp_directory_path() /
                     ("brim_sync_" + c.name + "_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "keys.txt") << c.script;
    const std::string command = "cd '" BRIM_BIN_DIR "' && '" BRIM_HEADLESS "' --keys '" +
                                (dir / "keys.txt").string() + "' --max-ms 30000 " + c.bots +
                                " --sync-test " + std::to_string(c.syncTicks) +
                                " > /dev/null 2> '" + (dir / "stderr").string() + "'";
    const int status = std::system(command.c_str());
    std::stringstream err;
    err << std::ifstream(dir / "stderr").rdbuf();
    std::filesystem::remove_all(dir);
    ASSERT_TRUE(WIFEXITED(status)) << err.str();
    // The run ends blocked for a key that never comes, or at the time limit; 6 is the sync test's.
    EXPECT_TRUE(WEXITSTATUS(status) == 3 || WEXITSTATUS(status) == 4) << err.str();
    const std::string text = err.str();
    constexpr std::string_view kSaid = "sync test: ";
    const std::size_t said = text.find(kSaid);
    ASSERT_NE(said, std::string::npos) << text;
    unsigned long long ticks = 0;
    char rest[16] = {};
    ASSERT_EQ(std::sscanf(text.c_str() + said + kSaid.size(), "%llu ticks %15s", &ticks, rest), 2)
        << text;
    EXPECT_EQ(std::string(rest), "checked") << text;
    EXPECT_GT(ticks, 100u) << text;
}

INSTANTIATE_TEST_SUITE_P(Seeded, SyncMatches, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<SyncCase>& param) {
                             return param.param.name;
                         });

}  // namespace
