// The server's limits that read outside text or touch the rooms folder: the client's address
// behind a trusted proxy, the origins a browser may connect from, and the rooms folder's pruning;
// and those that read the machine: the cores a CPU quota leaves, a thread too busy for a new room.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>

#include "net/server/cores.h"
#include "net/server/limits.h"
#include "net/server/load.h"
#include "net/server/recordings.h"
#include "net/server/state.h"

namespace fs = std::filesystem;
using net::server::ServerOptions;

TEST(ClientAddress, OnlyATrustedProxyNamesTheClient) {
    ServerOptions options;
    options.trustedProxies = {"127.0.0.1", "10.0.0.2"};
    struct Case {
        const char* peer;
        const char* forwarded;
        const char* client;
    } cases[] = {
        {"203.0.113.5", "198.51.100.1", "203.0.113.5"},  // a stranger's header is ignored
        {"127.0.0.1", "", "127.0.0.1"},                  // the proxy's own connection
        {"127.0.0.1", "198.51.100.1", "198.51.100.1"},
        {"127.0.0.1", "6.6.6.6, 198.51.100.1", "198.51.100.1"},    // the client's own word ignored
        {"127.0.0.1", "198.51.100.1 , 10.0.0.2", "198.51.100.1"},  // through two proxies
        {"127.0.0.1", "2001:db8::7", "2001:db8::7"},
        {"127.0.0.1", "::ffff:198.51.100.3", "198.51.100.3"},
        {"127.0.0.1", "198.51.100.1, junk", "127.0.0.1"},  // stops at what is no address
        {"127.0.0.1", "junk, 198.51.100.1", "198.51.100.1"},
        {"127.0.0.1", ",,,", "127.0.0.1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(net::server::ClientAddress(options, c.peer, c.forwarded), c.client)
            << c.peer << " / " << c.forwarded;
}

TEST(OriginAllowed, TheServersOwnSiteFriendsAndNativeClients) {
    ServerOptions options;
    options.allowedOrigins = {"https://friends.example"};
    EXPECT_TRUE(net::server::OriginAllowed(options, "", "play.example.org"));
    EXPECT_TRUE(
        net::server::OriginAllowed(options, "https://play.example.org", "play.example.org"));
    EXPECT_TRUE(net::server::OriginAllowed(options, "http://Play.Example.org:8787",
                                           "play.example.org:8787"));
    EXPECT_TRUE(net::server::OriginAllowed(options, "https://play.example.org:8443",
                                           "play.example.org"));  // a proxy's Host, portless
    EXPECT_FALSE(net::server::OriginAllowed(options, "http://play.example.org:9000",
                                            "play.example.org:8787"));
    EXPECT_TRUE(net::server::OriginAllowed(options, "http://[::1]:8787", "[::1]:8787"));
    EXPECT_TRUE(net::server::OriginAllowed(options, "https://friends.example", "play.example.org"));
    EXPECT_FALSE(net::server::OriginAllowed(options, "https://evil.example", "play.example.org"));
    EXPECT_FALSE(net::server::OriginAllowed(options, "https://play.example.org.evil.example",
                                            "play.example.org"));
    EXPECT_FALSE(net::server::OriginAllowed(options, "null", "play.example.org"));
    EXPECT_FALSE(net::server::OriginAllowed(options, "https://play.example.org", ""));
    options.allowedOrigins = {"*"};
    EXPECT_TRUE(net::server::OriginAllowed(options, "https://evil.example", "play.example.org"));
}

TEST(PruneRecordings, OldestFirstNeverALiveRoomsNorOtherFiles) {
    const fs::path dir =
        fs::temp_directory_path() / ("brim-prune-test." + std::to_string(getpid()));
    fs::create_directories(dir);
    const auto now = fs::file_time_type::clock::now();
    const auto write = [&](const char* name, std::size_t kib, int daysOld) {
        std::ofstream(dir / name) << std::string(kib << 10, 'x');
        fs::last_write_time(dir / name,
                            now - std::chrono::hours(24 * daysOld) - std::chrono::minutes(kib));
    };
    write("ancient-1.rec", 1, 40);  // past the days kept
    write("live-1.rec", 1, 50);     // past them too, but its room plays
    write("notes.txt", 1, 60);      // not a recording
    write("old-1.rec", 600, 3);
    write("mid-1.rec", 600, 2);
    write("new-1.rec", 600, 1);
    ServerOptions options;
    options.roomsDir = dir;
    options.keepRecordingsDays = 30;
    options.maxRecordingsBytes = std::uint64_t{1300} << 10;
    net::server::PruneRecordings(options, {dir / "live-1.rec"});
    EXPECT_FALSE(fs::exists(dir / "ancient-1.rec"));
    EXPECT_TRUE(fs::exists(dir / "live-1.rec"));
    EXPECT_TRUE(fs::exists(dir / "notes.txt"));
    EXPECT_FALSE(fs::exists(dir / "old-1.rec"));  // the oldest beyond the total
    EXPECT_TRUE(fs::exists(dir / "mid-1.rec"));
    EXPECT_TRUE(fs::exists(dir / "new-1.rec"));
    options.keepRecordingsDays = 0;
    options.maxRecordingsBytes = 0;  // no bounds: nothing goes
    net::server::PruneRecordings(options, {});
    EXPECT_TRUE(fs::exists(dir / "live-1.rec"));
    fs::remove_all(dir);
}

TEST(QuotaCores, RoundsTheQuotaUpAndTakesNoneForNoQuota) {
    struct Case {
        const char* text;
        std::optional<unsigned> cores;
    };
    const Case cases[] = {
        {"400000 100000", 4u},                                      // CPUQuota=400%
        {"150000 100000", 2u},                                      // a core and a half: both serve
        {"50000 100000", 1u},        {"max 100000", std::nullopt},  // cgroup v2: no quota
        {"-1 100000", std::nullopt},                                // cgroup v1: no quota
        {"", std::nullopt},          {"400000", std::nullopt},
        {"400000 0", std::nullopt},  {"4e5 100000", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(net::server::QuotaCores(c.text), c.cores) << c.text;
    EXPECT_GE(net::server::UsableCores(), 1u);
}

// A new room is refused (full) while its thread is busier or later than the operator allows, and
// only then; each thread is judged by its own measure.
TEST(Overloaded, ANewRoomWaitsWhileItsThreadIsBusyOrLate) {
    struct Case {
        int busyPercent;
        int lagMicros;
        const char* refusal;  // what the sentence says, or nullptr for none
    };
    const Case cases[] = {
        {0, 0, nullptr},
        {70, 20'000, nullptr},  // at the limits: taken
        {71, 0, "71 % of its thread's time"},
        {10, 20'001, "its streams run 20 ms late"},
        {95, 90'000, "95 % of its thread's time"},  // the busy share says first
    };
    net::server::ServerState state(2);
    for (const Case& c : cases) {
        state.io[1]->busyPercent = c.busyPercent;
        state.io[1]->lagMicros = c.lagMicros;
        const std::string why = net::server::Overloaded(state, 1);
        if (c.refusal == nullptr)
            EXPECT_EQ(why, "") << c.busyPercent << " " << c.lagMicros;
        else
            EXPECT_NE(why.find(c.refusal), std::string::npos) << why;
        EXPECT_EQ(net::server::Overloaded(state, 0), "");  // the other thread is idle
    }
}
