#include "hosts/server/room.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>

#include "game/program.h"
#include "hosts/common/desktop_io.h"
#include "hosts/common/precise_wait.h"
#include "hosts/common/program_folder.h"
#include "keyentry/key_entry.h"
#include "net/protocol.h"
#include "platform/devices/machine.h"
#include "platform/host.h"
#include "recording/processor.h"
#include "recording/reader.h"
#include "recording/writer.h"
#include "seats/arena_view.h"
#include "seats/seat_keys.h"
#include "seats/seat_options.h"

namespace room {

namespace {

// A late wait is made up by the next ones up to this much, as in the window.
constexpr auto kMaxMadeUp = std::chrono::milliseconds(100);
// A program that makes host calls without waiting flushes its lines this often.
constexpr auto kFlushEvery = std::chrono::milliseconds(10);

struct Stopped {
    int status;
};

struct Room {
    int fd = -1;
    std::FILE* file = nullptr;
    std::string path;
    bool fileFailed = false;
    std::string out;       // lines for the server, written at the next real wait
    std::string in;        // what came from the server, up to a whole line
    key_entry::Moment at;  // the last `at` sent
    bool atSent = false;
    bool begun = false;  // the program has begun its first host call
    precise_wait::Clock::duration lateness{};
    precise_wait::Clock::time_point flushed{};  // the last Flush
};

Room state;
volatile std::sig_atomic_t stopSignal = 0;

void NoteStop(int signal) {
    stopSignal = signal;
}

// A recording line goes to the file at once, flushed, and to the server with the next flush.
void EmitRecordingLine(const std::string& line) {
    if (state.file != nullptr &&
        (std::fputs(line.c_str(), state.file) < 0 || std::fflush(state.file) != 0) &&
        !state.fileFailed) {
        std::fprintf(stderr, "brimvolt-server: cannot write the recording %s\n",
                     state.path.c_str());
        state.fileFailed = true;
    }
    state.out += line;
}

void Observe(const key_entry::Moment& moment, const key_entry::Entry& entry) {
    EmitRecordingLine(recording::EntryLine(moment, entry));
}

// Everything written so far, and how far the program has got. A server that is gone ends the
// room as SIGTERM does. An `at` says the program has passed a call, so none goes before the
// first: the first call's hash then comes before the `at` that passes it, as every call's does.
void Flush() {
    const key_entry::Moment now = key_entry::Now();
    if (state.begun && (!state.atSent || !(now == state.at))) {
        state.out += net::AtLine(now) + "\n";
        state.at = now;
        state.atSent = true;
    }
    std::size_t done = 0;
    while (done < state.out.size()) {
        const ssize_t n = ::write(state.fd, state.out.data() + done, state.out.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw Stopped{0};
        done += static_cast<std::size_t>(n);
    }
    state.out.clear();
    state.flushed = precise_wait::Clock::now();
}

bool AnySeatKey(const key_entry::Entry& entry) {
    if (entry.ctrlBreak) return false;
    for (int seat = 1; seat <= seats::kSeatCount; ++seat)
        if (seats::IsSeatKey(seat, entry.key)) return true;
    return false;
}

// Who presses what: in a match a seated player its own cycle's keys, and the owner the keys that
// are no cycle's; outside a match the owner alone.
bool MayPress(int seat, bool owner, const key_entry::Entry& entry) {
    if (!seats::ShowsArena(pc::machine.video)) return owner;
    if (seat != 0 && !entry.ctrlBreak && seats::IsSeatKey(seat, entry.key)) return true;
    return owner && !AnySeatKey(entry);
}

// One line from the server: net::RoomKeyLine's. The server checked the key; a line this room
// cannot read is dropped.
void TakeLine(std::string_view line) {
    const std::optional<net::RoomKey> key = net::ParseRoomKeyLine(line);
    if (!key) return;
    key_entry::Entry entry = key->key;
    entry.origin = key_entry::Origin::Keyboard;
    entry.seat = key->seat;
    if (MayPress(key->seat, key->owner, entry)) key_entry::Enter(entry);
}

// Waits up to `timeoutMs` for the server to send something.
void AwaitInput(int timeoutMs) {
    if (stopSignal != 0) throw Stopped{0};
    pollfd p{state.fd, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) < 0 && errno == EINTR && stopSignal != 0) throw Stopped{0};
}

// Takes in what the server has sent and enters the keys now.
void TakeInput() {
    if (stopSignal != 0) throw Stopped{0};
    for (;;) {
        pollfd p{state.fd, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0) return;
        char buffer[4096];
        const ssize_t n = ::read(state.fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw Stopped{0};  // the server went away
        state.in.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t end; (end = state.in.find('\n')) != std::string::npos;) {
            TakeLine(std::string_view(state.in).substr(0, end));
            state.in.erase(0, end + 1);
        }
        if (state.in.size() > 4096) state.in.clear();  // no line is that long
    }
}

// The moment a call begins: its hash now and then (and at every block for a key: a menu or an
// outcome screen that differs shows there), then the keys that have come, then the bots.
void BeginCall(bool block) {
    const key_entry::Moment moment = key_entry::BeginCall();
    state.begun = true;
    if (block || moment.call % net::kHashEvery == 0)
        state.out += net::HashLine(moment.call, net::HashVideo(pc::machine.video)) + "\n";
    TakeInput();
    key_entry::Drive();
    // A program that does not wait (a match at delay 0) still tells how far it has got.
    if (!block && precise_wait::Clock::now() - state.flushed > kFlushEvery) Flush();
}

std::uint32_t LocalTimeOfDay() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    const auto hundredths =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() / 10 %
        100;
    return static_cast<std::uint32_t>(
        ((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 100 + hundredths);
}

}  // namespace

int Run(const RoomOptions& options) {
    state.fd = options.fd;
    state.path = options.recordPath;
    struct sigaction action {};
    action.sa_handler = NoteStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    key_entry::Reset();
    key_entry::SetStartTimeOfDay(LocalTimeOfDay());
    recording::Header header;
    header.startHundredths = key_entry::StartTimeOfDay();
    header.startGiven = true;
    header.cpuClass = recording::ProbeProcessorClass();
    seats::SeatOptions seated;
    seated.bots = options.bots;
    seated.seed = options.botSeed;
    seats::AddRecordedSeats(seated, header);
    seats::InstallBots(options.bots, options.botSeed);
    key_entry::SetObserver(&Observe);
    state.file = std::fopen(options.recordPath.c_str(), "wx");
    if (state.file == nullptr)
        std::fprintf(stderr, "brimvolt-server: cannot write the recording %s\n",
                     options.recordPath.c_str());
    const std::string text = recording::HeaderText(header);
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        EmitRecordingLine(text.substr(at, end + 1 - at));

    int status = 0;
    try {
        Flush();
        RunProgram();
    } catch (const Stopped& stopped) {
        status = stopped.status;
    }
    if (state.file != nullptr && std::fclose(state.file) != 0) status = 1;
    state.file = nullptr;
    ::close(state.fd);
    return status;
}

}  // namespace room

namespace host {

using room::state;

void WaitMilliseconds(std::uint32_t ms) {
    room::Flush();
    if (ms != 0) {
        const auto deadline =
            precise_wait::Clock::now() - state.lateness + std::chrono::milliseconds(ms);
        precise_wait::WaitUntil(deadline);
        const auto late = precise_wait::Clock::now() - deadline;
        state.lateness = late < room::kMaxMadeUp ? late : precise_wait::Clock::duration{};
    }
    key_entry::AdvanceClock(ms);
    room::BeginCall(false);
}

void WaitForKey(bool orBreak) {
    state.lateness = {};
    room::BeginCall(true);
    auto ready = [orBreak] {
        return !pc::machine.keyboard.Empty() || (orBreak && pc::machine.keyboard.BreakPending());
    };
    // While blocked, the program clock runs with real time, and the clients hear how far.
    const auto start = std::chrono::steady_clock::now();
    const std::uint64_t startClock = key_entry::Now().clockMs;
    while (!ready()) {
        room::Flush();
        room::AwaitInput(static_cast<int>(net::kBlockProgressMs));
        const auto blocked = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
        key_entry::SetClock(startClock + static_cast<std::uint64_t>(blocked.count()));
        // An `at` has told the clients that nothing more enters up to its clock in this call.
        if (state.atSent && state.at.call == key_entry::Now().call)
            key_entry::SetClock(state.at.clockMs + 1);
        room::TakeInput();
    }
}

void PollKeyboard() {
    room::BeginCall(false);
}

void Speaker(int) {}

std::uint32_t TimeOfDayHundredths() {
    return key_entry::TimeOfDayHundredths();
}

void WriteStdout(std::string_view) {}

std::optional<std::vector<std::uint8_t>> ReadFile(const std::string& name) {
    return desktop::ReadWholeFile(desktop::ProgramFile(name));
}

void Exit(int code) {
    room::Flush();
    room::state.out += net::EndLine(code) + "\n";
    room::Flush();
    throw room::Stopped{code};
}

}  // namespace host
