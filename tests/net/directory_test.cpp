// The room directory: its JSON, its checks on what the store hands back, and, with a Redis of its
// own on a unix socket (skipped where redis-server is not installed), two servers' directories
// that see each other's rooms, delete only their own, and lose a stopped server's rooms by expiry.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "net/directory/directory.h"
#include "net/directory/room_json.h"

// Checks the directory from its pure parts up to live servers: listing rooms as JSON, reading
// stored fields back, judging store addresses, then two directories sharing one store and one
// directory with no store to reach. In the live tests rooms go in through Publish and come out
// through ListingJson, and since a change takes time to show in another directory's listing, the
// tests poll or sleep between the two. The periods are cut to fractions of a second so that an
// expiry can be waited for. The environ declared here is passed on to the spawned redis-server.
extern char** environ;

namespace {

using net::directory::RoomEntry;
using namespace std::chrono_literals;

// Rooms have four seats, taken from the lowest up, so the first free one is 5 - seatsFree: with 2
// free, 2 players hold seats 1 and 2 and freeSeat is 3. A full room has freeSeat 0.
RoomEntry Entry(const std::string& name, int seatsFree, std::int64_t made) {
    RoomEntry entry;
    entry.name = name;
    entry.server = "play.example.org:443";
    entry.seatsFree = seatsFree;
    entry.freeSeat = seatsFree > 0 ? 5 - seatsFree : 0;
    entry.players = 4 - seatsFree;
    entry.state = seatsFree > 0 ? "open" : "full";
    entry.made = made;
    return entry;
}

TEST(RoomDirectory, ListsOpenRoomsFirstThenTheNewestAndStaysBounded) {
    // The full room is the newest (300) and still comes last: being open counts before age.
    const std::string json = net::directory::RoomsJson(
        {Entry("old", 2, 100), Entry("full", 0, 300), Entry("new", 1, 200)}, "server");
    EXPECT_EQ(json,
              "{\"source\":\"server\",\"rooms\":["
              "{\"name\":\"new\",\"server\":\"play.example.org:443\",\"seatsFree\":1,"
              "\"freeSeat\":4,\"players\":3,\"state\":\"open\",\"made\":200},"
              "{\"name\":\"old\",\"server\":\"play.example.org:443\",\"seatsFree\":2,"
              "\"freeSeat\":3,\"players\":2,\"state\":\"open\",\"made\":100},"
              "{\"name\":\"full\",\"server\":\"play.example.org:443\",\"seatsFree\":0,"
              "\"freeSeat\":0,\"players\":4,\"state\":\"full\",\"made\":300}],\"more\":false}\n");
    // All these rooms are open, so age alone decides which are cut; made equals i, which makes r0
    // the oldest.
    std::vector<RoomEntry> many;
    for (std::size_t i = 0; i < net::directory::kMaxListed + 20; ++i)
        many.push_back(Entry("r" + std::to_string(i), 1, static_cast<std::int64_t>(i)));
    const std::string bounded = net::directory::RoomsJson(many, "directory");
    EXPECT_NE(bounded.find("\"more\":true"), std::string::npos);
    EXPECT_EQ(bounded.find("\"name\":\"r0\""), std::string::npos);  // the oldest left out
    EXPECT_LT(bounded.size(), 100'000u);
}

TEST(RoomDirectory, DropsAStoredRoomWhoseFieldsAreNotWhatAServerWrites) {
    // The fields go into a map so that a single one can be changed or erased by name below.
    const auto good = net::directory::FieldsOfEntry(Entry("lab-1", 2, 1700000000));
    std::map<std::string, std::string> fields(good.begin(), good.end());
    const auto read = net::directory::EntryFromFields(fields);
    ASSERT_TRUE(read);
    EXPECT_EQ(net::directory::RoomsJson({*read}, "x"),
              net::directory::RoomsJson({Entry("lab-1", 2, 1700000000)}, "x"));
    // Each row spoils one field of a set that was just read successfully, so a refusal can only
    // come from that field. The long name has 33 characters, and 5 free seats are more than a room
    // has.
    const struct {
        const char* field;
        const char* value;  // nullptr: the field is missing
    } kBad[] = {
        {"name", nullptr},
        {"name", "a\"b"},
        {"name", "../x"},
        {"name", "abcdefghijabcdefghijabcdefghijabc"},
        {"server", "a b"},
        {"server", "x\",\"evil\":\"1"},
        {"server", ""},
        {"seats_free", "5"},
        {"seats_free", "-1"},
        {"seats_free", "1x"},
        {"seats_free", ""},
        {"free_seat", "0"},  // two free seats, none first
        {"players", "99999999999"},
        {"state", "ended"},
        {"made", "-5"},
        {"made", "1e9"},
    };
    for (const auto& bad : kBad) {
        auto changed = fields;
        if (bad.value == nullptr)
            changed.erase(bad.field);
        else
            changed[bad.field] = bad.value;
        EXPECT_FALSE(net::directory::EntryFromFields(changed))
            << bad.field << "=" << (bad.value ? bad.value : "(missing)");
    }
}

TEST(RoomDirectory, TakesAStoreAtHostAndPortOrASocketPath) {
    // Ports 0 and 65536 lie just outside the accepted range. An IPv6 address needs its brackets,
    // as in ::1:6379 the port cannot be told from the address.
    const struct {
        const char* address;
        bool valid;
    } kCases[] = {
        {"127.0.0.1:6379", true},    {"redis.lan:6379", true}, {"[::1]:6379", true},
        {"/run/redis/r.sock", true}, {"127.0.0.1", false},     {"127.0.0.1:0", false},
        {"127.0.0.1:65536", false},  {":6379", false},         {"::1:6379", false},
        {"host:63x9", false},        {"a b:1", false},         {"", false},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(net::directory::ValidStoreAddress(c.address), c.valid) << c.address;
}

// A redis-server of the test's own, on a unix socket in a fresh folder, ended with the test.
struct Store {
    std::filesystem::path dir;
    std::string socket;
    // Stays -1 until a server is spawned. The destructor signals only a positive pid, because kill
    // with -1 would reach every process the user may signal.
    pid_t pid = -1;

    bool Start() {
        // mkdtemp writes the folder's final name over the X's, so this must be a writable array
        // and not a pointer to a literal.
        char folder[] = "/tmp/directory-test-XXXXXX";
        if (mkdtemp(folder) == nullptr) return false;
        dir = folder;
        socket = (dir / "redis.sock").string();
        const std::string log = (dir / "redis.log").string();
        // Port 0 turns TCP off, so test runs side by side cannot clash over a port. The closing
        // nullptr is how posix_spawnp finds the end of the list.
        const char* argv[] = {"redis-server", "--port",    "0",         "--unixsocket",
                              socket.c_str(), "--save",    "",          "--appendonly",
                              "no",           "--logfile", log.c_str(), nullptr};
        if (posix_spawnp(&pid, "redis-server", nullptr, nullptr, const_cast<char* const*>(argv),
                         environ) != 0)
            return false;
        // A successful spawn does not mean the server is listening yet. The socket's file is
        // awaited for up to 100 x 50 ms = 5 s.
        for (int tries = 0; tries < 100 && !std::filesystem::exists(socket); ++tries)
            std::this_thread::sleep_for(50ms);
        return std::filesystem::exists(socket);
    }
    // The server is ended and reaped before its folder goes, since it keeps its log and socket
    // there while it runs.
    ~Store() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        std::error_code ignored;
        if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
    }
};

bool OnPath(const char* program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    // With "/bin:/usr/bin" the entries start at 0 and 5; the second finds no colon, so min makes
    // its end the length, 13, and at becomes 14, which ends the loop. Only the file's existence is
    // checked, not that it can be run.
    for (std::size_t at = 0; at <= dirs.size();) {
        const std::size_t colon = std::min(dirs.find(':', at), dirs.size());
        if (std::filesystem::exists(std::filesystem::path(dirs.substr(at, colon - at)) / program))
            return true;
        at = colon + 1;
    }
    return false;
}

// Waits up to 5 s for the listing `directory` serves to satisfy `done`.
template <typename Done>
std::string AwaitListing(net::directory::Directory& directory, Done done) {
    // On a timeout the last listing is returned all the same, so callers test it again and can
    // print it.
    std::string json;
    for (int tries = 0; tries < 100; ++tries) {
        json = net::directory::ListingJson(&directory, {});
        if (done(json)) break;
        std::this_thread::sleep_for(50ms);
    }
    return json;
}

// The closing quote is part of the search, so a longer name that starts with this one does not
// match.
bool Lists(const std::string& json, const std::string& name) {
    return json.find("\"name\":\"" + name + "\"") != std::string::npos;
}

TEST(RoomDirectory, ServersSeeEachOthersRoomsAndAStoppedServersRoomsExpire) {
    if (!net::directory::StoreAvailable()) GTEST_SKIP() << "built without hiredis";
    if (!OnPath("redis-server"))
        GTEST_SKIP() << "no redis-server (scripts/debian-packages-test.txt)";
    Store store;
    ASSERT_TRUE(store.Start()) << "redis-server did not start";
    net::directory::Options options;
    options.redis = store.socket;
    // With expiry after three periods, a stopped server's rooms last about 600 ms.
    options.period = 200ms;
    const auto a = net::directory::Start(options);
    const auto b = net::directory::Start(options);
    net::directory::Publish(*a, {Entry("alpha", 2, 1), Entry("gamma", 1, 3)});
    net::directory::Publish(*b, {Entry("beta", 3, 2)});
    std::string json = AwaitListing(*b, [](const std::string& j) {
        return Lists(j, "alpha") && Lists(j, "beta") && Lists(j, "gamma");
    });
    EXPECT_TRUE(Lists(json, "alpha") && Lists(json, "beta") && Lists(json, "gamma")) << json;
    EXPECT_NE(json.find("\"source\":\"directory\""), std::string::npos);

    // A room that moved to b (a's end of a room by that name came late) is b's: a's end of it
    // deletes nothing, b's does.
    net::directory::Ended(*a, "beta");
    // Nothing is expected to change, so there is no condition to poll for; the wait is longer than
    // one 200 ms period, to let a wrong deletion show.
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(Lists(net::directory::ListingJson(b.get(), {}), "beta"));
    net::directory::Ended(*b, "beta");
    json = AwaitListing(*a, [](const std::string& j) { return !Lists(j, "beta"); });
    EXPECT_FALSE(Lists(json, "beta")) << json;

    // a stops without a word for alpha (as a killed server would): alpha expires (3 periods).
    net::directory::Publish(*b, {Entry("delta", 4, 5)});
    net::directory::Publish(*a, {Entry("alpha", 2, 1)});  // written just before the stop
    // The time is taken after this pause, when alpha has up to 50 ms of its 600 behind it. That
    // leaves about 550 ms, well above the 300 ms checked below.
    std::this_thread::sleep_for(50ms);
    const auto stopped = std::chrono::steady_clock::now();
    net::directory::Stop(*a);
    json = AwaitListing(*b, [](const std::string& j) { return !Lists(j, "alpha"); });
    EXPECT_FALSE(Lists(json, "alpha")) << json;
    EXPECT_GT(std::chrono::steady_clock::now() - stopped, 300ms) << "gone before its expiry";
    EXPECT_FALSE(Lists(json, "gamma")) << json;
    // b is still running, so its own room must outlast the expiry of a's.
    EXPECT_TRUE(Lists(json, "delta")) << json;
}

TEST(RoomDirectory, ServesItsOwnRoomsWhileTheStoreIsUnreachable) {
    net::directory::Options options;
    options.redis = "/nonexistent/redis.sock";
    options.period = 100ms;
    // Declared before the directory, so the text and its mutex are destroyed after it and the log
    // callback never refers to dead objects.
    std::string logged;
    std::mutex logMutex;
    options.log = [&](const std::string& line) {
        std::lock_guard lock(logMutex);
        logged += line + "\n";
    };
    const auto directory = net::directory::Start(options);
    // Five rounds of 100 ms span several refresh periods, so a message repeated at each refresh
    // would be counted more than once.
    for (int i = 0; i < 5; ++i) {
        net::directory::Publish(*directory, {Entry("mine", 1, 1)});
        std::this_thread::sleep_for(100ms);
    }
    const std::string json = net::directory::ListingJson(directory.get(), {Entry("mine", 1, 1)});
    EXPECT_NE(json.find("\"source\":\"server\""), std::string::npos) << json;
    EXPECT_TRUE(Lists(json, "mine"));
    net::directory::Stop(*directory);
    std::lock_guard lock(logMutex);
    // Said once, not at every refresh.
    EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1) << logged;
}

}  // namespace
