#include "hosts/window/online.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "game/state.h"
#include "hosts/common/precise_wait.h"
#include "hosts/window/host_state.h"
#include "hosts/window/lobby.h"
#include "hosts/window/local_server.h"
#include "moments/rollback.h"
#include "moments/session.h"
#include "net/client.h"
#include "net/protocol.h"

namespace window::online {
namespace {

bool active = false;
bool watching = false;
bool refusedHello = false;
std::string joinedAddress;  // the room, as --join would name it: for a restart
std::string seatToken;      // the seat's, for a restart
std::chrono::steady_clock::time_point lastWaitEnd;
std::FILE* timingLog = nullptr;  // --timing-log: lines from both threads, each one call
long long Microseconds();

// Running ahead: the ticks kept to go back to (a second at a tick of 8 ms or more), and the
// title's line of figures, made on the game thread once a second.
constexpr std::size_t kKeptTicks = 128;
std::mutex figuresMutex;
std::string figuresLine;
std::chrono::steady_clock::time_point figuresSince;
std::uint64_t figuresRollbacks = 0;

void NoteFigures() {
    const auto now = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(now - figuresSince).count();
    if (seconds < 1) return;
    const std::uint64_t rollbacks = moments::rollback::Done().rollbacks;
    const net::run_ahead::Figures figures = net::client::AheadFigures();
    char line[96];
    std::snprintf(line, sizeof line, "round trip %.0f ms, %.1f rollbacks/s", figures.roundTripMs,
                  static_cast<double>(rollbacks - figuresRollbacks) / seconds);
    figuresSince = now;
    figuresRollbacks = rollbacks;
    std::lock_guard lock(figuresMutex);
    figuresLine = figures.roundTripMs > 0 ? line : "";
}

// The rollback's hooks: at each tick's start the news goes to it; after it went back, the
// client's place in the stream follows.
moments::rollback::Counts logged;  // what the timing log has told of the rollbacks

void AtTick(std::uint64_t tick) {
    const moments::rollback::Counts done = moments::rollback::Done();
    if (timingLog != nullptr && done.rollbacks > logged.rollbacks)
        std::fprintf(timingLog, "rollback %lld %llu\n", Microseconds(),
                     static_cast<unsigned long long>(done.ticksRerun - logged.ticksRerun));
    logged = done;
    const bool wasAhead = net::client::Ahead();
    if (const auto news = net::client::AtTick(tick, done.tooOld)) moments::rollback::Request(*news);
    NoteFigures();
    if (tick != 0 || !wasAhead) return;
    // A match that ran ahead ended here: before its outcome shows, the room's end of it must be
    // known. News of the match takes the program back into it (RunProgramInRoom catches this).
    const key_entry::Moment now = key_entry::Now();
    const auto start = std::chrono::steady_clock::now();
    if (const auto at = net::client::NewsOfMatch({.clockMs = now.clockMs, .call = now.call + 1})) {
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
        throw moments::rollback::GoBack{
            .at = *at,
            .ticksWaited = static_cast<std::uint64_t>(waited.count()) /
                           static_cast<std::uint64_t>(std::max<std::int16_t>(tickDelay, 1))};
    }
}
std::uint64_t SavePlace() {
    return 0;  // the client's place follows from the timeline's
}
void LoadPlace(std::uint64_t) {
    net::client::AfterLoad(key_entry::SavePlace());
}

bool runsAhead = false;

void StartRollback() {
    moments::rollback::Start(kKeptTicks, {.save = &SavePlace, .load = &LoadPlace}, &AtTick);
    figuresSince = std::chrono::steady_clock::now();
    figuresRollbacks = 0;
    logged = {};
}

// BRIMVOLT_RUN_AHEAD=0: the live replay only, as a spectator has it (for comparisons).
bool RunAheadWanted() {
    const char* value = std::getenv("BRIMVOLT_RUN_AHEAD");
    return value == nullptr || std::string(value) != "0";
}

long long Microseconds() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string AddressText(const net::Address& address) {
    std::string text = address.host;
    if (address.port != net::kDefaultPort) text += ":" + std::to_string(address.port);
    return text + "/" + address.room;
}

// The page's link to the room, which every client also joins by.
std::string LinkText(const net::Address& address) {
    return "http://" + address.host + ":" + std::to_string(address.port) + "/" + address.room;
}

}  // namespace

bool InRoom() {
    return active;
}

bool Start(const Options& options, std::string& title, std::string& error, int& exitCode) {
    exitCode = net::kStatusRefused;
    if (!options.timingLog.empty()) {
        timingLog = std::fopen(options.timingLog.c_str(), "w");
        if (timingLog == nullptr) {
            error = "cannot write " + options.timingLog;
            exitCode = 2;
            return false;
        }
    }
    net::client::JoinOptions join;
    std::string shown;  // the address the title gives
    std::string link;   // the one the lobby gives
    if (options.host) {
        const std::uint16_t port = options.port != 0 ? options.port : net::kDefaultPort;
        if (!EnsureLocalServer(port, error)) {
            exitCode = net::kStatusServerGone;  // no server, as when none answers --join
            return false;
        }
        join.address = {"127.0.0.1", port, RandomRoomCode()};
        net::Address others = join.address;
        others.host = AddressOfThisMachine();
        // The page's link joins from a browser, the window and the headless runner alike.
        link = LinkText(others);
        shown = "send " + link;
        std::fprintf(stderr, "brimvolt: the room's link for the others: %s\n", link.c_str());
    } else {
        if (!net::ParseAddress(options.join, join.address, error)) return false;
        shown = AddressText(join.address);
        link = LinkText(join.address);
    }
    join.role = options.watch       ? net::Role::Watch
                : options.seat != 0 ? net::Role::Seat
                                    : net::Role::AnySeat;
    join.name =
        options.name.empty() ? net::client::DefaultName(join.role, options.seat) : options.name;
    join.seat = options.seat;
    join.bots = options.seats.bots;
    join.recordPath = options.record;
    join.token = options.token;
    join.lobby = [](const std::string& line) {
        std::fprintf(stderr, "brimvolt: lobby: %s\n", line.c_str());
        lobby::Changed(state.lobbyEvent);
    };
    lobby::SetUp(link, join.name);
    bool refused = false;
    if (!net::client::Join(join, error, &refused)) {
        refusedHello = refused;
        exitCode = refused ? net::kStatusRefused : net::kStatusServerGone;
        StopLocalServer();
        return false;
    }
    recording::Header header;
    if (!net::client::WaitForHeader(header, error)) {
        exitCode = net::kStatusServerGone;
        net::client::Close();
        StopLocalServer();
        return false;
    }
    moments::JoinSession(header);
    runsAhead = RunAheadWanted() && net::client::GrantedRole() == net::Role::Seat;
    net::client::InstallSource(runsAhead);
    if (runsAhead) StartRollback();
    key_entry::SetPressOutlet(&Post);  // the keys pressed here, through the timing log
    active = true;
    watching = net::client::GrantedRole() == net::Role::Watch;
    seatToken = net::client::Welcomed().token;
    if (!seatToken.empty() && net::client::GrantedRole() == net::Role::Seat &&
        seatToken != options.token)
        std::fprintf(stderr, "brimvolt: --token %s takes this seat back\n", seatToken.c_str());
    title = (watching ? "watching " : "") + shown;
    joinedAddress =
        join.address.host + ":" + std::to_string(join.address.port) + "/" + join.address.room;
    lastWaitEnd = precise_wait::Clock::now();
    return true;
}

bool Refused() {
    return refusedHello;
}

bool FastForwarding(std::uint64_t clockMs) {
    if (!net::client::FastForwarding(clockMs)) return false;
    lastWaitEnd = precise_wait::Clock::now();  // real time starts again from the edge
    return true;
}

void WaitForPlayout(std::uint64_t clockMs, std::uint32_t ms) {
    if (ms == 0) return;
    // From when the last wait really ended: a window behind the schedule catches up at most at
    // double speed, never in a burst of ticks.
    precise_wait::WaitUntil(net::client::PlayoutDeadline(clockMs, ms, lastWaitEnd));
    lastWaitEnd = precise_wait::Clock::now();
}

void BlockEnded() {
    // The wait after a block starts from now, not from before it.
    lastWaitEnd = precise_wait::Clock::now();
}

std::vector<std::string> RestartArguments(int argc, char** argv, bool counted) {
    if (counted && !net::client::MayStartAgain()) return {};
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--host") {
            arguments.push_back("--join");
            arguments.push_back(joinedAddress);
        } else if (arg == "--port" && i + 1 < argc) {
            ++i;  // --host's alone: the address says it
        } else if (arg.starts_with("--port=")) {
        } else {
            arguments.push_back(arg);
        }
    }
    if (!seatToken.empty()) {  // the fresh start comes back to this seat
        arguments.push_back("--token");
        arguments.push_back(seatToken);
    }
    return arguments;
}

std::string StopWords() {
    return net::client::Refused() ? "the room stopped" : "the server went away";
}

std::string StopText() {
    if (net::client::Refused()) return net::RefusalSentence(net::client::StateText());
    const std::string text = net::client::StateText();
    return text.empty() ? "the connection to the server broke" : text;
}

bool RunsAhead() {
    return runsAhead;
}

void StartOver() {
    net::client::StartOverInPlace();
    StartRollback();
}

std::string FiguresLine() {
    std::lock_guard lock(figuresMutex);
    return figuresLine;
}

void Post(const key_entry::Entry& entry) {
    if (watching) return;
    net::client::SendKey(entry);
    if (timingLog != nullptr) std::fprintf(timingLog, "key %lld\n", Microseconds());
}

void NoteFrame() {
    if (timingLog != nullptr)
        std::fprintf(timingLog, "frame %lld %llu\n", Microseconds(),
                     static_cast<unsigned long long>(key_entry::Now().call));
}

bool Finish(bool wait) {
    if (!active) return true;
    active = false;
    if (timingLog != nullptr && runsAhead) {
        const net::run_ahead::Figures f = net::client::AheadFigures();
        std::fprintf(timingLog, "ahead sent %llu moved %llu startsOver %llu roundTrip %.1f\n",
                     static_cast<unsigned long long>(f.keysSent),
                     static_cast<unsigned long long>(f.keysMoved),
                     static_cast<unsigned long long>(f.startsOver), f.roundTripMs);
    }
    const bool written = net::client::Close(std::chrono::milliseconds(wait ? 3000 : 0));
    if (timingLog != nullptr) std::fclose(timingLog);
    timingLog = nullptr;
    LeaveLocalServer();  // others may still play there; the server ends with its rooms
    return written;
}

}  // namespace window::online
