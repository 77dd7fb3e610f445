// Online play on loopback, measured (printed, never asserted): a player's own key back in its
// stream, the stream's bytes, the server's CPU for one 4-player room in a match at delay 10, and
// how many 4-player bot rooms one machine keeps at their tick rate.
//
//   net_bench SERVER [--seconds S] [--rooms N]... [--people N]...
//                    [--server-cpus LIST] [--room-cpus LIST] [--threads N]
//
// Starts SERVER on a free loopback port with its rooms in a scratch folder. Each room is owned by
// a client of this program that answers the delay prompt (10) and the menu (4 players); in the
// first room it plays cycle 1 against three bots and presses its Slow key every 100 ms, timing
// each press until its entry comes back in the stream (the moment its own program can show it);
// the other rooms are four bots each with the owner watching. A --people row is of rooms of four
// people and no bots: the owner at cycle 1 and three more clients seated at 2 to 4, none of them
// pressing keys but the first room's owner; the server's cost a client is what it measures.
// --server-cpus pins the server (and so its io threads: one a core by default) to LIST ("0-3",
// "0,2"); --room-cpus moves the rooms' processes, and this program's clients, to LIST, so that
// the server's cores serve connections only. --threads N starts the server with N io threads
// rather than its default.
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <utility>  // Boost 1.74's asio uses std::exchange without including it

#include <algorithm>
#include <atomic>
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

// Every child of the process, whichever of its threads started it.
std::vector<pid_t> Children(pid_t pid) {
    std::vector<pid_t> pids;
    std::error_code none;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", none)) {
        std::ifstream list(task.path() / "children");
        for (pid_t child; list >> child;)
            pids.push_back(child);
    }
    return pids;
}

// "0-3,6": a set of CPUs; false when LIST is none.
bool ParseCpus(const std::string& list, cpu_set_t& set) {
    CPU_ZERO(&set);
    std::istringstream in(list);
    for (std::string part; std::getline(in, part, ',');) {
        const std::size_t dash = part.find('-');
        try {
            const int low = std::stoi(part.substr(0, dash));
            const int high = dash == std::string::npos ? low : std::stoi(part.substr(dash + 1));
            for (int cpu = low; cpu <= high && cpu < CPU_SETSIZE; ++cpu)
                CPU_SET(cpu, &set);
        } catch (const std::exception&) {
            return false;
        }
    }
    return CPU_COUNT(&set) > 0;
}

// Resident memory of a process, in KiB.
long RssKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
    return 0;
}

// A client's incoming WebSocket frames, read from its socket by this program rather than by
// Beast: Beast keeps what it read beyond one message in a buffer of its own, where poll cannot
// see it, and that message would be timed at the next arrival instead of its own. The server's
// frames are unmasked and, for lines this short, whole.
struct Frames {
    std::string data;

    bool Fill(int fd) {
        char chunk[65536];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        data.append(chunk, static_cast<std::size_t>(n));
        return true;
    }
    bool Next(std::string& message, int& opcode) {
        if (data.size() < 2) return false;
        const auto* p = reinterpret_cast<const unsigned char*>(data.data());
        std::size_t length = p[1] & 0x7f, head = 2;
        if (length == 126) {
            if (data.size() < 4) return false;
            length = std::size_t{p[2]} << 8 | p[3];
            head = 4;
        } else if (length == 127) {
            if (data.size() < 10) return false;
            length = 0;
            for (int i = 2; i < 10; ++i)
                length = length << 8 | p[i];
            head = 10;
        }
        if (data.size() < head + length) return false;
        opcode = p[0] & 0x0f;
        message = data.substr(head, length);
        data.erase(0, head + length);
        return true;
    }
};

// The rooms of a row start their matches together, once every one of them is made and at its
// menu: making rooms (a process each) is heavy for the machine, and a match of four people with no
// keys lasts two or three seconds, so a match played while the others are still being made would
// measure the making.
struct StartLine {
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
};
StartLine startLine;

// One room's owner: drives the prompts, then measures while the match runs.
struct Owner {
    boost::asio::io_context ioc;
    websocket::stream<tcp::socket> ws{ioc};
    bool playing = false;  // sits at cycle 1 and presses keys
    bool bots = true;      // the other cycles are computer players (else they run without keys)
    bool people = false;   // three more clients seated at cycles 2 to 4 (no bots)
    std::vector<std::unique_ptr<websocket::stream<tcp::socket>>> others;
    std::size_t othersBytes = 0;
    Frames own;
    std::vector<Frames> othersFrames;
    std::string room;
    // What was measured in the window.
    std::vector<double> keyMs;                          // press to entry back
    std::vector<std::pair<double, std::uint64_t>> ats;  // arrival (ms) and clock of `at` lines
    std::size_t bytes = 0, messages = 0;
    double measuredSeconds = 0;
    bool inMatch = false;
    bool atMenu = false;
    std::string failure;

    void Send(const std::string& line) { ws.write(boost::asio::buffer(line)); }

    bool Run(std::uint16_t port, const std::string& name, double seconds, Clock::time_point until) {
        try {
            ws.next_layer().connect({boost::asio::ip::make_address("127.0.0.1"), port});
            ws.next_layer().set_option(tcp::no_delay(true));
            ws.handshake("127.0.0.1:" + std::to_string(port), "/" + room);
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
            std::vector<pollfd> fds{{fd, POLLIN, 0}};
            for (;;) {
                const auto now = Clock::now();
                if (stage == 3 && measureStart == Clock::time_point{}) measureStart = now;
                // The delay's keys in, the menu waits for its answer, and for every room's.
                if (stage == 1 && entries >= 3 &&
                    now - delaySent > std::chrono::milliseconds(300)) {
                    if (!atMenu) {
                        atMenu = true;
                        ++startLine.ready;
                    }
                    if (startLine.go) {
                        Send("key 0534");
                        Send("key 1C0D");
                        stage = 2;
                    }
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
                // Only the player needs to wake often (its presses); an arrival is timed alike.
                if (::poll(fds.data(), fds.size(), playing ? 1 : 10) <= 0) continue;
                for (std::size_t i = 1; i < fds.size(); ++i) {
                    if ((fds[i].revents & POLLIN) == 0) continue;
                    Frames& frames = othersFrames[i - 1];
                    if (!frames.Fill(fds[i].fd)) {
                        failure = "cycle " + std::to_string(i + 1) + "'s client was closed";
                        return false;
                    }
                    std::string text;
                    for (int opcode = 0; frames.Next(text, opcode);) {
                        if (opcode == 9) others[i - 1]->pong({});
                        if (text.starts_with("refused")) {
                            failure = "cycle " + std::to_string(i + 1) + "'s client: " + text;
                            return false;
                        }
                        if (measureStart != Clock::time_point{}) othersBytes += text.size() + 2;
                    }
                }
                if ((fds[0].revents & POLLIN) == 0) continue;
                if (!own.Fill(fd)) {
                    failure = "the server closed the connection";
                    return false;
                }
                const auto arrived = Clock::now();
                std::string line;
                for (int opcode = 0; own.Next(line, opcode);) {
                    if (opcode == 9) {
                        ws.pong({});
                        continue;
                    }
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
                        // Another `at` at the same clock is the same moment (the program's next
                        // call before it waits again): a tick is counted once, at its first.
                        if (stage != 0 && m->moment.clockMs == lastClock) continue;
                        if (stage == 0) {
                            if (people) JoinOthers(port, fds);
                            for (const char* key : {"key 0231", "key 0B30", "key 1C0D"})
                                Send(key);
                            stage = 1;
                            delaySent = arrived;
                        } else if (stage == 2) {
                            // A match: the clock moves by the delay at every `at`.
                            ticks = m->moment.clockMs == lastClock + 10 ? ticks + 1 : 0;
                            if (ticks >= 20) stage = 3;
                        }
                        // The match is over once the clock stops moving by ticks (a block for a
                        // key).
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
            }
        } catch (const std::exception& e) {
            failure = e.what();
            return false;
        }
    }

    // The room is made: the three other people take their seats.
    void JoinOthers(std::uint16_t port, std::vector<pollfd>& fds) {
        for (int cycle = 2; cycle <= 4; ++cycle) {
            auto other = std::make_unique<websocket::stream<tcp::socket>>(ioc);
            other->next_layer().connect({boost::asio::ip::make_address("127.0.0.1"), port});
            other->next_layer().set_option(tcp::no_delay(true));
            other->handshake("127.0.0.1:" + std::to_string(port), "/" + room);
            other->text(true);
            const std::string hello = "hello 1 " + std::string(net::BuildId()) + " " + room + " p" +
                                      std::to_string(cycle) + " seat:" + std::to_string(cycle) +
                                      " -";
            other->write(boost::asio::buffer(hello));
            fds.push_back({other->next_layer().native_handle(), POLLIN, 0});
            othersFrames.emplace_back();
            others.push_back(std::move(other));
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
    cpu_set_t serverCpus{}, roomCpus{};
    bool pinned = false;
    std::string threads;  // --threads for the server; empty: its default
    std::uint16_t port = 0;
    std::string log;  // its first lines, up to where it listens
    std::filesystem::path dir;
};

bool StartServer(const std::string& path, Server& server) {
    server.dir =
        std::filesystem::temp_directory_path() / ("brim-net-bench." + std::to_string(getpid()));
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return false;
    server.pid = fork();
    if (server.pid == 0) {
        if (server.pinned) sched_setaffinity(0, sizeof server.serverCpus, &server.serverCpus);
        dup2(pipeFds[1], 2);
        close(pipeFds[0]);
        const std::string rooms = (server.dir / "rooms").string();
        std::vector<const char*> args = {path.c_str(),
                                         "--listen",
                                         "127.0.0.1:0",
                                         "--rooms-dir",
                                         rooms.c_str(),
                                         "--empty-timeout",
                                         "1",
                                         "--max-connections-per-address",
                                         "0",
                                         "--max-rooms-per-address",
                                         "0",
                                         "--rooms-per-minute",
                                         "0",
                                         "--max-bot-rooms-per-address",
                                         "0"};
        if (!server.threads.empty()) {
            args.push_back("--threads");
            args.push_back(server.threads.c_str());
        }
        args.push_back(nullptr);
        execv(path.c_str(), const_cast<char* const*>(args.data()));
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
        if (at != std::string::npos && text.find('\n', at) != std::string::npos)
            server.port = static_cast<std::uint16_t>(std::stoi(text.substr(at + 23)));
    }
    server.log = text;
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

// Moves every thread of each room process to the room CPUs.
void MoveRooms(const Server& server) {
    for (const pid_t room : Children(server.pid)) {
        std::error_code none;
        for (const auto& task :
             std::filesystem::directory_iterator("/proc/" + std::to_string(room) + "/task", none))
            sched_setaffinity(std::stoi(task.path().filename().string()), sizeof server.roomCpus,
                              &server.roomCpus);
    }
}

double nominalRate = 0;    // the single bot room's ticks a second
double nominalPeople = 0;  // the single room of people's

// Prints a row's figures; false, with no figure, when a room of it never played (no match in
// time, refused, ended) or its own key never came back: then it measured nothing.
bool RunRooms(const Server& server, int rooms, double seconds, bool bots = true,
              bool people = false) {
    std::vector<std::unique_ptr<Owner>> owners;
    const std::string kind = people ? "people" : bots ? "bots" : "keys";
    for (int i = 0; i < rooms; ++i) {
        owners.push_back(std::make_unique<Owner>());
        owners.back()->room = kind + std::to_string(rooms) + "x" + std::to_string(i);
        owners.back()->playing = i == 0;
        owners.back()->bots = bots && !people;
        owners.back()->people = people;
    }
    // The rooms of the row before have gone (the empty timeout), so that they cost nothing here.
    for (int i = 0; i < 300 && !Children(server.pid).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const long rssBefore = RssKiB(server.pid);
    // Every room is led into its match (a few seconds); the CPU is taken from then on.
    const auto until = Clock::now() + std::chrono::seconds(30 + rooms / 20);
    std::vector<std::thread> threads;
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    long cpuBefore = 0, serverCpuBefore = 0, rssDuring = 0, roomRss = 0;
    Clock::time_point cpuStart;
    bool done = false;
    std::thread mover([&] {
        for (int i = 0; server.pinned && !done && i < 3000; ++i) {
            MoveRooms(server);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    // Every room is led to its menu, and once all are there (or a deadline passed) into their
    // matches together; the CPU is taken from a moment after.
    startLine.ready = 0;
    startLine.go = false;
    const auto allReady = Clock::now() + std::chrono::seconds(20 + rooms / 20);
    const auto settle = std::chrono::milliseconds(500);
    // The matches of four people with no keys last a few seconds: the CPU is taken within them.
    const double window = people ? std::min(seconds * 0.9, 1.5) : seconds * 0.9;
    // The CPU is taken over the measured window while the rooms' processes are all there (once
    // they end, their time is no longer to be read).
    long cpuAfter = 0, serverCpuAfter = 0, clientsCpuBefore = 0, clientsCpuAfter = 0;
    double wall = 0;
    std::thread sampler([&] {
        while (startLine.ready < rooms && Clock::now() < allReady)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        startLine.go = true;
        std::this_thread::sleep_for(settle);
        cpuBefore = TotalCpu(server.pid);
        serverCpuBefore = CpuTicks(server.pid);
        clientsCpuBefore = CpuTicks(getpid());
        cpuStart = Clock::now();
        rssDuring = RssKiB(server.pid);
        for (const pid_t room : Children(server.pid))
            roomRss += RssKiB(room);
        std::this_thread::sleep_for(std::chrono::duration<double>(window));
        cpuAfter = TotalCpu(server.pid);
        serverCpuAfter = CpuTicks(server.pid);
        clientsCpuAfter = CpuTicks(getpid());
        wall = std::chrono::duration<double>(Clock::now() - cpuStart).count();
    });
    for (int i = 0; i < rooms; ++i)
        threads.emplace_back([&, i] {
            owners[static_cast<std::size_t>(i)]->Run(
                server.port, "owner", seconds + std::chrono::duration<double>(settle).count(),
                until);
        });
    for (std::thread& t : threads)
        t.join();
    sampler.join();
    done = true;
    mover.join();
    const double cores =
        static_cast<double>(cpuAfter - cpuBefore) / static_cast<double>(ticksPerSecond) / wall;
    const double serverCores = static_cast<double>(serverCpuAfter - serverCpuBefore) /
                               static_cast<double>(ticksPerSecond) / wall;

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
    int missed = 0;  // rooms off the tick rate or lateness target
    std::string slowest;
    std::vector<double> bytesPerSecond;
    double& nominal = people ? nominalPeople : nominalRate;
    for (const auto& owner : owners) {
        if (nominal == 0 && (bots || people)) nominal = owner->TickRate();
        const double off = std::abs(owner->TickRate() / nominal - 1.0);
        const double late = Percentile(owner->Lateness(), 0.99);
        worstRate = std::max(worstRate, off);
        worstLate = std::max(worstLate, late);
        if (off > 0.01 || late > 5) ++missed;
        if (off > 0.01 && slowest.empty())
            slowest = owner->room + " at " + std::to_string(owner->TickRate()) + " ticks/s over " +
                      std::to_string(owner->ats.size()) + " ticks";
        bytesPerSecond.push_back(static_cast<double>(owner->bytes) / owner->measuredSeconds);
    }
    if (people) {
        double others = 0;
        for (const auto& owner : owners)
            others += static_cast<double>(owner->othersBytes) / owner->measuredSeconds / 3;
        std::printf(
            "%4d rooms of 4 people (%d clients): server %.1f %% of a core (%.3f %% a client), "
            "rooms' processes and server %.1f %%, the clients (this program) %.1f %%; tick rate "
            "off by at most %.2f %% (target "
            "1 %%), stream lateness p99 at most %.2f ms (target 5 ms); %.0f bytes/s a client; "
            "server memory %+.0f KiB a room (%ld KiB in all), a room's process %.0f KiB\n",
            rooms, rooms * 4, serverCores * 100, serverCores * 100 / (rooms * 4), cores * 100,
            static_cast<double>(clientsCpuAfter - clientsCpuBefore) /
                static_cast<double>(ticksPerSecond) / wall * 100,
            worstRate * 100, worstLate, others / rooms,
            static_cast<double>(rssDuring - rssBefore) / rooms, rssDuring,
            static_cast<double>(roomRss) / rooms);
        if (missed != 0)
            std::printf("      %d of the %d rooms missed a target (the first off the rate: %s)\n",
                        missed, rooms, slowest.empty() ? "none" : slowest.c_str());
        return true;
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
    std::vector<int> rooms, people;
    Server server;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--seconds") seconds = std::stod(argv[i + 1]);
        if (arg == "--rooms") rooms.push_back(std::stoi(argv[i + 1]));
        if (arg == "--people") people.push_back(std::stoi(argv[i + 1]));
        if (arg == "--threads") server.threads = argv[i + 1];
        if (arg == "--server-cpus" || arg == "--room-cpus") {
            if (!ParseCpus(argv[i + 1],
                           arg == "--server-cpus" ? server.serverCpus : server.roomCpus)) {
                std::fprintf(stderr, "net_bench: %s takes CPUs such as 0-3,6\n", arg.c_str());
                return 2;
            }
            server.pinned = true;
        }
    }
    if (server.pinned && (CPU_COUNT(&server.serverCpus) == 0 || CPU_COUNT(&server.roomCpus) == 0)) {
        std::fprintf(stderr, "net_bench: --server-cpus and --room-cpus go together\n");
        return 2;
    }
    // The clients run beside the rooms, off the server's cores.
    if (server.pinned) sched_setaffinity(0, sizeof server.roomCpus, &server.roomCpus);
    std::signal(SIGPIPE, SIG_IGN);
    if (!StartServer(argv[1], server)) {
        std::fprintf(stderr, "net_bench: the server did not start\n");
        return 1;
    }
    std::printf("loopback, %u cores, %.0f s a measurement", std::thread::hardware_concurrency(),
                seconds);
    if (server.pinned)
        std::printf(", the server on %d of them, its rooms and clients on %d",
                    CPU_COUNT(&server.serverCpus), CPU_COUNT(&server.roomCpus));
    // The server says how many io threads it runs at the end of the line where it listens.
    const std::size_t listening = server.log.find("listening on ");
    const std::size_t end = server.log.find('\n', listening);
    const std::size_t comma = server.log.rfind(", ", end);
    if (listening != std::string::npos && end != std::string::npos && comma > listening)
        std::printf(", %s", server.log.substr(comma + 2, end - comma - 2).c_str());
    std::printf("\n");
    // A row that measured nothing ends the run: the rows after it compare with the single room.
    bool measured = RunRooms(server, 1, seconds, false) && RunRooms(server, 1, seconds);
    for (std::size_t i = 0; measured && i < rooms.size(); ++i)
        measured = RunRooms(server, rooms[i], seconds);
    // Rooms of people compare with a single one of them.
    if (measured && !people.empty() && people.front() != 1)
        measured = RunRooms(server, 1, seconds, false, true);
    for (std::size_t i = 0; measured && i < people.size(); ++i)
        measured = RunRooms(server, people[i], seconds, false, true);
    kill(server.pid, SIGTERM);
    waitpid(server.pid, nullptr, 0);
    std::error_code ignored;
    std::filesystem::remove_all(server.dir, ignored);
    return measured ? 0 : 1;
}
