// Online play on loopback, measured (printed, never asserted): a player's own key back in its
// stream, the stream's bytes, the server's CPU for one 4-player room in a match at delay 10, and
// how many 4-player bot rooms one machine keeps at their tick rate.
//
//   net_bench SERVER [--seconds S] [--rooms N]...
//
// Starts SERVER on a free loopback port with its rooms in a scratch folder. Each room is owned by
// a client of this program that answers the delay prompt (10) and the menu (4 players); in the
// first room it plays cycle 1 against three bots and presses its Slow key every 100 ms, timing
// each press until its entry comes back in the stream (the moment its own program can show it);
// the other rooms are four bots each with the owner watching.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <utility>  // Boost 1.74's asio uses std::exchange without including it

#include <algorithm>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "net/protocol.h"

namespace {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = boost::asio::ip::tcp;
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

// Jiffies of user and system time of a process.
long CpuTicks(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) stime = std::stol(field);
    }
    return utime + stime;
}

std::vector<pid_t> Children(pid_t pid) {
    std::ifstream list("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                       "/children");
    std::vector<pid_t> pids;
    for (pid_t child; list >> child;)
        pids.push_back(child);
    return pids;
}

// One room's owner: drives the prompts, then measures while the match runs.
struct Owner {
    boost::asio::io_context ioc;
    websocket::stream<tcp::socket> ws{ioc};
    bool playing = false;  // sits at cycle 1 and presses keys
    bool bots = true;      // the other cycles are computer players (else they run without keys)
    std::string room;
    // What was measured in the window.
    std::vector<double> keyMs;                          // press to entry back
    std::vector<std::pair<double, std::uint64_t>> ats;  // arrival (ms) and clock of `at` lines
    std::size_t bytes = 0, messages = 0;
    double measuredSeconds = 0;
    bool inMatch = false;
    std::string failure;

    void Send(const std::string& line) { ws.write(boost::asio::buffer(line)); }

    bool Run(std::uint16_t port, const std::string& name, double seconds, Clock::time_point until) {
        try {
            ws.next_layer().connect({boost::asio::ip::make_address("127.0.0.1"), port});
            ws.next_layer().set_option(tcp::no_delay(true));
            ws.handshake("127.0.0.1:" + std::to_string(port), "/");
            ws.text(true);
            Send("hello 1 " + std::string(net::BuildId()) + " " + room + " " + name + " " +
                 (!bots     ? "seat:1 -"
                  : playing ? "seat:1 2:normal,3:normal,4:normal"
                            : "player 1:normal,2:normal,3:normal,4:normal"));
            const int fd = ws.next_layer().native_handle();
            int stage = 0;  // 0 header, 1 delay sent, 2 menu sent, 3 match
            std::uint64_t lastClock = 0;
            int ticks = 0;
            int entries = 0;
            Clock::time_point delaySent{};
            Clock::time_point nextPress{};
            std::vector<Clock::time_point> pressed;
            Clock::time_point measureStart{};
            for (;;) {
                const auto now = Clock::now();
                if (stage == 3 && measureStart == Clock::time_point{}) measureStart = now;
                // The delay's keys in, the menu waits for its answer.
                if (stage == 1 && entries >= 3 &&
                    now - delaySent > std::chrono::milliseconds(300)) {
                    Send("key 0534");
                    Send("key 1C0D");
                    stage = 2;
                }
                if (measureStart != Clock::time_point{} &&
                    now - measureStart > std::chrono::duration<double>(seconds)) {
                    measuredSeconds = std::chrono::duration<double>(now - measureStart).count();
                    return true;
                }
                if (now > until) {
                    failure = "no match in time";
                    return false;
                }
                if (playing && stage == 3 && now >= nextPress) {
                    Send("key 1E61");  // cycle 1's Slow
                    pressed.push_back(Clock::now());
                    nextPress = now + std::chrono::milliseconds(100);
                }
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, 1) <= 0) continue;
                beast::flat_buffer buffer;
                ws.read(buffer);
                const auto arrived = Clock::now();
                const std::string line = beast::buffers_to_string(buffer.data());
                if (measureStart != Clock::time_point{}) {
                    bytes += line.size() + 2;  // a server's frame header is 2 bytes here
                    ++messages;
                }
                if (line.starts_with("refused") || line.starts_with("end")) {
                    failure = line;
                    return false;
                }
                const auto m = net::ParseServerMessage(line);
                if (!m) continue;
                if (m->kind == net::ServerMessage::Kind::At) {
                    // Another `at` at the same clock is the same moment (the program's next call
                    // before it waits again): a tick is counted once, at its first.
                    if (stage != 0 && m->moment.clockMs == lastClock) continue;
                    if (stage == 0) {
                        for (const char* key : {"key 0231", "key 0B30", "key 1C0D"})
                            Send(key);
                        stage = 1;
                        delaySent = arrived;
                    } else if (stage == 2) {
                        // A match: the clock moves by the delay at every `at`.
                        ticks = m->moment.clockMs == lastClock + 10 ? ticks + 1 : 0;
                        if (ticks >= 20) stage = 3;
                    }
                    // The match is over once the clock stops moving by ticks (a block for a key).
                    if (stage == 3 && m->moment.clockMs != lastClock + 10) stage = 4;
                    lastClock = m->moment.clockMs;
                    if (stage == 3)
                        ats.emplace_back(Ms(arrived.time_since_epoch()), m->moment.clockMs);
                } else if (m->kind == net::ServerMessage::Kind::Recording &&
                           line.starts_with("enter ") &&
                           line.find(" keyboard") != std::string::npos) {
                    ++entries;
                }
                if (line.starts_with("enter ") && line.ends_with("keyboard:1 1E61") &&
                    !pressed.empty()) {
                    if (stage == 3) keyMs.push_back(Ms(arrived - pressed.front()));
                    pressed.erase(pressed.begin());
                }
            }
        } catch (const std::exception& e) {
            failure = e.what();
            return false;
        }
    }

    // Ticks a second in the match (a tick is the delay's wait and the program's own work), and
    // how late each tick's `at` came beside the usual gap between two of them.
    double TickRate() const {
        if (ats.size() < 2) return 0;
        return static_cast<double>(ats.size() - 1) * 1000 / (ats.back().first - ats.front().first);
    }
    std::vector<double> Lateness() const {
        std::vector<double> gaps;
        for (std::size_t i = 1; i < ats.size(); ++i)
            gaps.push_back(ats[i].first - ats[i - 1].first);
        const double usual = Percentile(gaps, 0.5);
        for (double& gap : gaps)
            gap = std::max(0.0, gap - usual);
        return gaps;
    }
};

struct Server {
    pid_t pid = -1;
    std::uint16_t port = 0;
    std::filesystem::path dir;
};

bool StartServer(const std::string& path, Server& server) {
    server.dir =
        std::filesystem::temp_directory_path() / ("brim-net-bench." + std::to_string(getpid()));
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return false;
    server.pid = fork();
    if (server.pid == 0) {
        dup2(pipeFds[1], 2);
        close(pipeFds[0]);
        const std::string rooms = (server.dir / "rooms").string();
        execl(path.c_str(), path.c_str(), "--listen", "127.0.0.1:0", "--rooms-dir", rooms.c_str(),
              "--empty-timeout", "1", "--max-connections-per-address", "0",
              "--max-rooms-per-address", "0", "--rooms-per-minute", "0",
              "--max-bot-rooms-per-address", "0", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeFds[1]);
    std::string text;
    char buffer[512];
    while (server.port == 0) {
        const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0) return false;
        text.append(buffer, static_cast<std::size_t>(n));
        const std::size_t at = text.find("listening on 127.0.0.1:");
        if (at != std::string::npos && text.find(',', at) != std::string::npos)
            server.port = static_cast<std::uint16_t>(std::stoi(text.substr(at + 23)));
    }
    // The server's log goes on being read, so that it never blocks on it.
    std::thread([fd = pipeFds[0]] {
        char sink[512];
        while (read(fd, sink, sizeof sink) > 0) {
        }
    }).detach();
    return true;
}

long TotalCpu(pid_t server) {
    long total = CpuTicks(server);
    for (const pid_t room : Children(server))
        total += CpuTicks(room);
    return total;
}

double nominalRate = 0;  // the single room's ticks a second

// Prints a row's figures; false, with no figure, when a room of it never played (no match in
// time, refused, ended) or its own key never came back: then it measured nothing.
bool RunRooms(const Server& server, int rooms, double seconds, bool bots = true) {
    std::vector<std::unique_ptr<Owner>> owners;
    for (int i = 0; i < rooms; ++i) {
        owners.push_back(std::make_unique<Owner>());
        owners.back()->room =
            (bots ? "bots" : "keys") + std::to_string(rooms) + "x" + std::to_string(i);
        owners.back()->playing = i == 0;
        owners.back()->bots = bots;
    }
    // Every room is led into its match (a few seconds); the CPU is taken from then on.
    const auto until = Clock::now() + std::chrono::seconds(30);
    std::vector<std::thread> threads;
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    long cpuBefore = 0;
    Clock::time_point cpuStart;
    std::thread sampler([&] {
        std::this_thread::sleep_for(std::chrono::seconds(3));  // the rooms reach their matches
        cpuBefore = TotalCpu(server.pid);
        cpuStart = Clock::now();
    });
    for (int i = 0; i < rooms; ++i)
        threads.emplace_back([&, i] {
            owners[static_cast<std::size_t>(i)]->Run(server.port, "owner", seconds + 3, until);
        });
    for (std::thread& t : threads)
        t.join();
    sampler.join();
    const long cpuAfter = TotalCpu(server.pid);
    const double wall = std::chrono::duration<double>(Clock::now() - cpuStart).count();
    const double cores =
        static_cast<double>(cpuAfter - cpuBefore) / static_cast<double>(ticksPerSecond) / wall;

    int failed = 0;
    const Owner* firstFailed = nullptr;
    for (const auto& owner : owners) {
        if (owner->failure.empty() && owner->ats.size() >= 10) continue;
        ++failed;
        if (firstFailed == nullptr) firstFailed = owner.get();
    }
    const Owner& first = *owners.front();
    if (failed == 0 && bots && rooms == 1 && first.keyMs.empty()) {
        std::fprintf(stderr, "net_bench: 1 room: none of its own keys came back in the stream\n");
        return false;
    }
    if (failed != 0) {
        std::fprintf(stderr, "net_bench: %d rooms: %d of them never played (room %s: %s)\n", rooms,
                     failed, firstFailed->room.c_str(),
                     firstFailed->failure.empty() ? "too few ticks in the match"
                                                  : firstFailed->failure.c_str());
        return false;
    }
    double worstRate = 0, worstLate = 0;
    std::vector<double> bytesPerSecond;
    for (const auto& owner : owners) {
        if (nominalRate == 0 && bots) nominalRate = owner->TickRate();
        worstRate = std::max(worstRate, std::abs(owner->TickRate() / nominalRate - 1.0));
        worstLate = std::max(worstLate, Percentile(owner->Lateness(), 0.99));
        bytesPerSecond.push_back(static_cast<double>(owner->bytes) / owner->measuredSeconds);
    }
    if (!bots) {
        nominalRate = 0;
        std::printf(
            "server CPU, one 4-player room in a match at delay 10, no computer players "
            "(cycles 2 to 4 run without keys): %.2f %% of a core (target < 1 %%)\n",
            cores * 100);
        return true;
    }
    if (rooms == 1) {
        std::printf(
            "own key back in the stream: p50 %.2f ms, p95 %.2f ms, max %.2f ms over %zu keys"
            " (target: within one tick + 5 ms = 15 ms)\n",
            Percentile(first.keyMs, 0.5), Percentile(first.keyMs, 0.95),
            Percentile(first.keyMs, 1.0), first.keyMs.size());
        std::printf("stream: %.0f bytes/s to a client, %zu messages (target < 5000 bytes/s)\n",
                    bytesPerSecond.front(), first.messages);
        std::printf(
            "server CPU, one 4-player room in a match at delay 10, three of them computer players "
            "(their search is most of it): %.2f %% of a core\n",
            cores * 100);
    }
    std::printf(
        "%4d rooms: %.1f %% of a core in all (%.2f %% a room), tick rate off by at most "
        "%.2f %% (target 1 %%), stream lateness p99 at most %.2f ms (target 5 ms)\n",
        rooms, cores * 100, cores * 100 / rooms, worstRate * 100, worstLate);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: net_bench SERVER [--seconds S] [--rooms N]...\n");
        return 2;
    }
    double seconds = 5;
    std::vector<int> rooms;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--seconds") seconds = std::stod(argv[i + 1]);
        if (arg == "--rooms") rooms.push_back(std::stoi(argv[i + 1]));
    }
    std::signal(SIGPIPE, SIG_IGN);
    Server server;
    if (!StartServer(argv[1], server)) {
        std::fprintf(stderr, "net_bench: the server did not start\n");
        return 1;
    }
    std::printf("loopback, %u cores, %.0f s a measurement\n", std::thread::hardware_concurrency(),
                seconds);
    // A row that measured nothing ends the run: the rows after it compare with the single room.
    bool measured = RunRooms(server, 1, seconds, false) && RunRooms(server, 1, seconds);
    for (std::size_t i = 0; measured && i < rooms.size(); ++i)
        measured = RunRooms(server, rooms[i], seconds);
    kill(server.pid, SIGTERM);
    waitpid(server.pid, nullptr, 0);
    std::error_code ignored;
    std::filesystem::remove_all(server.dir, ignored);
    return measured ? 0 : 1;
}
