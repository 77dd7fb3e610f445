// brimvolt-server: rooms of online play. The same executable runs each room's program, started by
// the server with --room (not for people: the server passes its socket and the room's seats).
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <boost/asio/ip/address.hpp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/common/site_files.h"
#include "hosts/common/standard_streams.h"
#include "hosts/common/usage.h"
#include "hosts/server/data_folder.h"
#include "hosts/server/room.h"
#include "net/directory/directory.h"
#include "net/protocol.h"
#include "net/server/server.h"
#include "seats/seat_options.h"

// Handed to posix_spawn in SpawnRoom, so a room's process starts with the server's own
// environment.
extern char** environ;

namespace {

// `[LIMIT...]` stands for the numeric limits, which are spelled out only in the option lines
// below.
constexpr const char* kSynopsis =
    "brimvolt-server [--listen ADDR:PORT] [--rooms-dir DIR] [--empty-timeout SECONDS]\n"
    "                       [--max-backlog BYTES] [--resume-within SECONDS]\n"
    "                       [--site DIR | --no-site] [LIMIT...]\n"
    "                       [--trusted-proxy ADDR]... [--allowed-origin ORIGIN]...\n"
    "                       [--keep-recordings DAYS] [--max-recordings-mb MB]\n"
    "                       [--redis HOST:PORT | --redis SOCKET] [--public-address HOST:PORT]\n"
    "                       [--redis-refresh SECONDS] [--end-when-empty]\n"
    "                       [--threads N] [--max-load PERCENT] [--max-lag MS]";

// A row with an empty first string continues the description above it. The defaults and bounds
// quoted here are only text: the bounds applied are those in CountOptions and in main's branches,
// so a change there has to be made here as well.
constexpr desktop::UsageLine kOptionLines[] = {
    {"--listen ADDR:PORT", "the address to serve on (default 0.0.0.0:8787; port 0: any free"},
    {"", "port, which the log's first line names)"},
    {"--rooms-dir DIR", "where each room's recording goes (default"},
    {"", "$XDG_STATE_HOME/brimvolt/rooms, else ~/.local/state/brimvolt/rooms)"},
    {"--empty-timeout SECONDS", "how long a room with nobody in it lives on (default 60)"},
    {"--max-backlog BYTES", "how much of its stream a client may leave unread before the"},
    {"", "server closes it (default 4194304, at least 4096)"},
    {"--resume-within SECONDS", "at start, resume the rooms that were live when the server"},
    {"", "stopped, if their recordings were written to within this (default"},
    {"", "1800; 0: resume none)"},
    {"--max-connections N", "connections in all (default 4096, fewer when the descriptor"},
    {"", "limit is lower)"},
    {"--max-connections-per-address N", "connections from one address (default 16)"},
    {"--max-rooms N", "rooms in all (default 1000)"},
    {"--max-rooms-per-address N", "rooms made by one address open at once (default 4)"},
    {"--rooms-per-minute N", "rooms one address may make in a minute (default 10)"},
    {"--max-bot-rooms-per-address N", "rooms with computer players made by one address"},
    {"", "open at once (default 2)"},
    {"--max-unread MB", "the streams waiting unsent to all clients together; past it the"},
    {"", "furthest behind are closed (default 256)"},
    {"--log-lines-per-minute N", "log lines about one connection after its first ten (four"},
    {"", "times as many about one address); the rest are counted in a summary"},
    {"", "line (default 30)"},
    {"", "(for the per-address limits, 0 is none)"},
    {"--trusted-proxy ADDR", "a proxy whose X-Forwarded-For names the client (repeatable;"},
    {"", "from anyone else the header is ignored)"},
    {"--allowed-origin ORIGIN", "a web page's origin (https://example.org) whose browsers may"},
    {"", "join, besides the server's own site; * for any (repeatable)"},
    {"--keep-recordings DAYS", "remove recordings older than this (default 30; 0: keep)"},
    {"--max-recordings-mb MB", "remove the oldest recordings beyond this total (default"},
    {"", "2048; 0: no total)"},
    {"--site DIR", "serve the web page from DIR (default: the installed or built page)"},
    {"--no-site", "serve no web page, rooms only"},
    {"--end-when-empty", "end once the last room has closed (as brimvolt --host starts it)"},
    {"--redis HOST:PORT", "keep this server's rooms in the room directory of the Redis at"},
    {"", "HOST:PORT (or at the unix socket SOCKET, a path from /); GET /rooms"},
    {"", "then lists the rooms of every server there (default: none, this"},
    {"", "server's own rooms)"},
    {"--public-address HOST:PORT", "how clients reach this server, as the directory names it"},
    {"", "(default: this machine's name and the port)"},
    {"--redis-refresh SECONDS", "how often the rooms are written to the directory; each entry"},
    {"", "lives three times as long unless written again (default 5)"},
    {"--threads N", "the threads serving the connections, each with rooms of its own"},
    {"", "(default: one for each core it may use: its CPU affinity and quota)"},
    {"--max-load PERCENT", "refuse a new room (full) while its thread is busier than this"},
    {"", "share of its time (default 70, 1 to 100)"},
    {"--max-lag MS", "refuse a new room (full) while its thread answers this late (default"},
    {"", "20, 1 to 1000)"},
    {"--help", "print this help and exit"},
    {"--version", "print the version and exit"},
};

// Shared by `--help`, which prints it to standard output, and Fail, which puts it after the error
// on standard error.
std::string Usage() {
    return desktop::UsageText(kSynopsis, kOptionLines);
}

// The first descriptor after the three standard streams. SpawnRoom puts the room's socket here and
// RunRoom takes it from here, closing everything above it, so both sides must agree on the number.
constexpr int kRoomFd = 3;

// An option that takes a whole number, its bounds, and where the number goes.
struct CountOption {
    const char* name;
    // Both bounds are themselves allowed values.
    std::uint64_t least, most;
    // Writes straight into the ServerOptions that CountOptions was given, converting units where
    // the option's unit differs from the field's.
    std::function<void(std::uint64_t)> set;
};

std::optional<std::uint64_t> ParseCount(const std::string& text, std::uint64_t least,
                                        std::uint64_t most) {
    // Digits only, so a sign, a space or a fraction is refused. Twelve digits at most
    // (999999999999) fit easily in 64 bits, so the std::stoull below can neither throw nor wrap.
    // Leading zeros are allowed: `0016` is 16, read as decimal.
    if (text.empty() || text.size() > 12 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const std::uint64_t number = std::stoull(text);
    if (number < least || number > most) return std::nullopt;
    return number;
}

// The options that take a number, bound to `options`.
std::vector<CountOption> CountOptions(net::server::ServerOptions& options) {
    // The setters capture this reference and `options` by reference, so they write to the caller's
    // object after this function has returned. That object must outlive the returned vector and
    // stay where it is.
    net::server::Limits& limits = options.limits;
    // Options given in MB are stored in bytes by `n << 20`: `--max-unread 256` becomes 268435456.
    // The largest recordings total, 2^30 MB, becomes 2^50 bytes and still fits. A least value of 0
    // marks the options where 0 is a setting of its own, as the help text explains.
    return {
        {"--max-connections", 1, 1 << 20, [&](std::uint64_t n) { limits.connections = n; }},
        {"--max-connections-per-address", 0, 1 << 20,
         [&](std::uint64_t n) { limits.connectionsPerAddress = n; }},
        {"--max-rooms", 1, 100000, [&](std::uint64_t n) { limits.rooms = n; }},
        {"--max-rooms-per-address", 0, 100000,
         [&](std::uint64_t n) { limits.roomsPerAddress = n; }},
        {"--rooms-per-minute", 0, 100000, [&](std::uint64_t n) { limits.roomsPerMinute = n; }},
        {"--max-bot-rooms-per-address", 0, 100000,
         [&](std::uint64_t n) { limits.botRoomsPerAddress = n; }},
        {"--max-unread", 1, 1 << 20, [&](std::uint64_t n) { limits.unread = n << 20; }},
        {"--log-lines-per-minute", 1, 100000,
         [&](std::uint64_t n) { limits.logLinesPerMinute = static_cast<double>(n); }},
        {"--keep-recordings", 0, 100000,
         [&](std::uint64_t n) { options.keepRecordingsDays = static_cast<int>(n); }},
        {"--max-recordings-mb", 0, 1ULL << 30,
         [&](std::uint64_t n) { options.maxRecordingsBytes = n << 20; }},
        {"--threads", 1, 256, [&](std::uint64_t n) { options.threads = static_cast<unsigned>(n); }},
        {"--max-load", 1, 100,
         [&](std::uint64_t n) { options.maxLoadPercent = static_cast<int>(n); }},
        {"--max-lag", 1, 1000,
         [&](std::uint64_t n) { options.maxLag = std::chrono::milliseconds(n); }},
    };
}

// Returns the exit status for a bad command line, so main can write `return Fail(...)`.
int Fail(const std::string& message) {
    std::cerr << "brimvolt-server: " << message << '\n' << Usage();
    return 2;
}

// The folder the rooms read the data files from, found once at start.
std::filesystem::path roomDataFolder;

// Installed as the server's `spawnRoom`. It returns the new process's id, or -1 when none could be
// started. The file actions are only recorded here and take effect in the child, so the server's
// own descriptors and working folder do not change.
pid_t SpawnRoom(const net::server::RoomRequest& request, int fd) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fd, kRoomFd);  // dup2 clears close-on-exec
    // The room runs in the data files' folder, so its recording's path must not be relative.
    std::error_code noPath;
    // Made absolute in the server, against the server's working folder, before the child changes
    // to another one.
    const std::string path = std::filesystem::absolute(request.recordPath, noPath).string();
    posix_spawn_file_actions_addchdir_np(&actions, roomDataFolder.c_str());
    // Drawn anew at every start of a room, including a resumed one, whose computer players go on
    // with this seed once it is live.
    const std::string seed = std::to_string(std::random_device{}());
    const std::string bots = net::BotsWord(request.bots);
    // The word ParseMode reads back. With `until` at call 310 and clock 5200 it is
    // `resume:310:5200`; without `until` it is plain `resume`, live right after the recording's
    // last entry.
    std::string mode = "new";
    if (request.resume)
        mode = request.until ? "resume:" + std::to_string(request.until->call) + ":" +
                                   std::to_string(request.until->clockMs)
                             : "resume";
    // The order is the one RunRoom reads by index, so the two change together. The pointers lead
    // into the local strings above and the request's name, which must stay alive until posix_spawn
    // has returned.
    const char* argv[] = {"brimvolt-server", "--room",     request.name.c_str(), path.c_str(),
                          bots.c_str(),      seed.c_str(), mode.c_str(),         nullptr};
    pid_t pid = -1;
    // /proc/self/exe is the running executable itself, so a room gets the server's own program
    // whatever the working folder or the name it was started by.
    const int failed = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr,
                                   const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself instead of setting errno, and 0 means the child
    // was started.
    return failed == 0 ? pid : -1;
}

// MODE: `new`, `resume` (from the recording at PATH, live after its last entry) or
// `resume:CALL:CLOCK` (live from that moment on, which the room's clients have reached).
bool ParseMode(std::string_view mode, room::RoomOptions& options) {
    if (mode == "new") return true;
    // Only the prefix is tested here; something like `resumed` gets past it and fails at the
    // sscanf below.
    if (!mode.starts_with("resume")) return false;
    // Set before the rest has been checked, so on a false return `options` may be half filled and
    // the caller must drop it.
    options.resume = true;
    mode.remove_prefix(6);
    if (mode.empty()) return true;
    unsigned long long call = 0, clock = 0;
    char extra = 0;
    // `extra` catches trailing text: `:310:5200` converts two fields and is accepted, `:310:5200x`
    // converts three and `:310` one, and both are refused.
    if (std::sscanf(std::string(mode).c_str(), ":%llu:%llu%c", &call, &clock, &extra) != 2)
        return false;
    // The clock comes first in a moment, while the word has the call first, so the two swap places
    // here.
    options.until = {clock, call};
    return true;
}

// --room NAME PATH BOTS SEED MODE, on the socket at descriptor 3.
int RunRoom(int argc, char** argv) {
    // The program's name, `--room` and its five values, exactly as SpawnRoom lays them out.
    if (argc != 7) return 2;
    // Nothing of the server's but the room's socket stays open here.
    if (close_range(kRoomFd + 1, ~0U, 0) != 0)
        for (long fd = kRoomFd + 1, open = sysconf(_SC_OPEN_MAX); fd < open; ++fd)
            ::close(static_cast<int>(fd));
    room::RoomOptions options;
    options.fd = kRoomFd;
    options.name = argv[2];
    options.recordPath = argv[3];
    // The name and the bots are parsed again on this side, and a bad one ends the process with
    // status 2 before the program starts.
    if (!net::ValidName(options.name) || !net::ParseBots(argv[4], options.bots)) return 2;
    options.botSeed = std::strtoull(argv[5], nullptr, 10);
    if (!ParseMode(argv[6], options)) return 2;
    return room::Run(options);
}

}  // namespace

int main(int argc, char** argv) {
    // Recognised only as the first argument, and handled before any server option is looked at;
    // anywhere else `--room` is an unknown option.
    if (argc > 1 && std::string(argv[1]) == "--room") return RunRoom(argc, argv);
    desktop::GuardStandardStreams();
    net::server::ServerOptions options;
    // Defaults go in before the arguments are read, so that an option replaces them.
    options.roomsDir = net::server::DefaultRoomsDir();
    options.spawnRoom = SpawnRoom;
    // The web page comes from the same address: http://HOST:PORT/ROOM opens it in that room.
    std::error_code noSelf;
    std::filesystem::path site =
        site::DefaultSite(std::filesystem::read_symlink("/proc/self/exe", noSelf));
    // Bound to `options` above, which therefore has to be declared first and not be moved while
    // the loop runs.
    const std::vector<CountOption> counts = CountOptions(options);
    // Arguments are handled strictly in order: the first bad one ends the start, and `--help` or
    // `--version` answers as soon as it is reached. When a single-valued option is repeated, the
    // last one counts.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help") return desktop::PrintToStdout(Usage(), "brimvolt-server");
        if (arg == "--version")
            return desktop::PrintToStdout(desktop::VersionText("brimvolt-server"),
                                          "brimvolt-server");
        if (arg == "--no-site") {
            // An empty path means no page is served. A later `--site` sets it again.
            site.clear();
            continue;
        }
        if (arg == "--end-when-empty") {
            options.endWhenEmpty = true;
            continue;
        }
        // Stays null for an option that is not in the table; those are handled by name below.
        const CountOption* count = nullptr;
        for (const CountOption& option : counts)
            if (arg == option.name) count = &option;
        // Tested before the value is fetched, so a mistyped last option is reported as unknown and
        // not as lacking a value. A name added to this list needs its own branch below, or its
        // value would be swallowed without effect.
        if (arg != "--listen" && arg != "--rooms-dir" && arg != "--empty-timeout" &&
            arg != "--max-backlog" && arg != "--resume-within" && arg != "--site" &&
            arg != "--redis" && arg != "--public-address" && arg != "--redis-refresh" &&
            arg != "--trusted-proxy" && arg != "--allowed-origin" && count == nullptr)
            return Fail("unknown option " + arg);
        if (i + 1 >= argc) return Fail("missing value for " + arg);
        // The next argument is the value whatever it looks like: in `--rooms-dir --no-site` the
        // folder is named `--no-site`.
        const std::string value = argv[++i];
        std::string error;
        if (count != nullptr) {
            const auto number = ParseCount(value, count->least, count->most);
            if (!number)
                return Fail(arg + " takes a whole number, " + std::to_string(count->least) +
                            " to " + std::to_string(count->most));
            count->set(*number);
        } else if (arg == "--trusted-proxy") {
            boost::system::error_code bad;
            const auto proxy = boost::asio::ip::make_address(value, bad);
            if (bad) return Fail("--trusted-proxy takes an IP address, not " + value);
            // Kept in the address's standard spelling, so `2001:DB8:0::1` is stored as
            // `2001:db8::1`.
            options.trustedProxies.push_back(proxy.to_string());
        } else if (arg == "--allowed-origin") {
            if (value != "*" && !value.starts_with("http://") && !value.starts_with("https://"))
                return Fail("--allowed-origin takes an origin like https://example.org, or *");
            options.allowedOrigins.push_back(
                value.ends_with('/') ? value.substr(0, value.size() - 1) : value);
        } else if (arg == "--listen") {
            if (!net::server::ParseListen(value, options, error)) return Fail(error);
        } else if (arg == "--site") {
            std::error_code unreadable;
            if (!std::filesystem::is_regular_file(std::filesystem::path(value) / "index.html",
                                                  unreadable))
                return Fail("--site " + value +
                            ": no index.html there (scripts/build-web.sh "
                            "builds the site)");
            site = value;
        } else if (arg == "--rooms-dir") {
            if (value.empty()) return Fail("--rooms-dir takes a folder");
            options.roomsDir = value;
        } else if (arg == "--empty-timeout") {
            char* end = nullptr;
            const double seconds = std::strtod(value.c_str(), &end);
            // `*end` refuses trailing text such as `60s`. Written as `!(seconds >= 0)`, the test
            // also refuses NaN, which `seconds < 0` would let through; infinity fails the upper
            // bound.
            if (value.empty() || *end != 0 || !(seconds >= 0) || seconds > 86400)
                return Fail("--empty-timeout takes seconds, 0 to 86400");
            // Fractions count down to the millisecond: 1.5 becomes 1500, and 0.0004 is cut to 0.
            options.emptyTimeout = std::chrono::milliseconds(static_cast<long>(seconds * 1000));
        } else if (arg == "--resume-within") {
            char* end = nullptr;
            const unsigned long long seconds = std::strtoull(value.c_str(), &end, 10);
            // strtoull itself accepts leading spaces and a minus sign, turning `-1` into a huge
            // number, so the first character must be a digit. A number too large for it comes back
            // as the largest value and fails the upper bound.
            if (value.empty() || value[0] < '0' || value[0] > '9' || *end != 0 ||
                seconds > 7 * 86400)
                return Fail("--resume-within takes seconds, 0 to 604800");
            options.resumeWithin = std::chrono::seconds(seconds);
        } else if (arg == "--max-backlog") {
            char* end = nullptr;
            const unsigned long long bytes = std::strtoull(value.c_str(), &end, 10);
            // The same digit test as for `--resume-within`, with a lower bound too; `1ULL << 32`
            // is the 4294967296 of the message.
            if (value.empty() || value[0] < '0' || value[0] > '9' || *end != 0 || bytes < 4096 ||
                bytes > (1ULL << 32))
                return Fail("--max-backlog takes bytes, 4096 to 4294967296");
            options.maxBacklog = static_cast<std::size_t>(bytes);
        } else if (arg == "--redis") {
            if (!net::directory::ValidStoreAddress(value))
                return Fail("--redis takes HOST:PORT or a unix socket's path starting with /");
            // Asked only when the option is given, so a build without the client still serves its
            // own rooms.
            if (!net::directory::StoreAvailable())
                return Fail("--redis: this build has no Redis client (libhiredis-dev)");
            options.redis = value;
        } else if (arg == "--public-address") {
            if (!net::directory::IsServerAddress(value))
                return Fail("--public-address takes HOST or HOST:PORT");
            options.publicAddress = value;
        } else if (arg == "--redis-refresh") {
            char* end = nullptr;
            const double seconds = std::strtod(value.c_str(), &end);
            // The negated test refuses NaN as well as anything under 0.1, so the period is never
            // shorter than 100 ms.
            if (value.empty() || *end != 0 || !(seconds >= 0.1) || seconds > 3600)
                return Fail("--redis-refresh takes seconds, 0.1 to 3600");
            options.directoryPeriod = std::chrono::milliseconds(static_cast<long>(seconds * 1000));
        }
    }
    std::error_code noDir;
    std::string missing;
    // Looked up after the arguments, so `--help` and `--version` work without the data files, and
    // before Run, because SpawnRoom uses the folder for every room it starts.
    roomDataFolder = room::DataFolder(std::filesystem::read_symlink("/proc/self/exe", noSelf),
                                      std::filesystem::current_path(noDir), missing);
    if (roomDataFolder.empty()) {
        std::cerr << "brimvolt-server: cannot start: the data file " << missing
                  << " is missing, and no room could draw its screen without it\n";
        // Status 1 for a server that cannot start, apart from the 2 of a bad command line.
        return 1;
    }
    if (!site.empty()) {
        std::cerr << "brimvolt-server: serving the web page from " << site.string() << '\n';
        // The closure holds its own copy of the site path. Without a site `httpFile` keeps its
        // default.
        options.httpFile = [site](std::string_view target, std::string_view acceptEncoding) {
            site::Answer answer = site::Resolve(site, target, acceptEncoding);
            return net::server::HttpFile{answer.status, answer.file, std::move(answer.headers)};
        };
    }
    return net::server::Run(options);
}
