#include "hosts/server/room.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>

#include "game/program.h"
#include "hosts/common/desktop_io.h"
#include "hosts/common/precise_wait.h"
#include "hosts/common/program_folder.h"
#include "hosts/common/real_time.h"
#include "keyentry/key_entry.h"
#include "moments/face.h"
#include "moments/moments.h"
#include "moments/session.h"
#include "net/protocol.h"
#include "platform/devices/machine.h"
#include "platform/host.h"
#include "recording/reader.h"
#include "recording/writer.h"
#include "seats/arena_view.h"
#include "seats/seat_keys.h"
#include "seats/seat_options.h"

namespace room {

namespace {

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
    bool begun = false;                         // the program has begun its first host call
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
    if (MayPress(key->seat, key->owner, entry)) key_entry::Post(entry);
}

// Waits up to `timeoutMs` for the server to send something.
void AwaitInput(int timeoutMs) {
    if (stopSignal != 0) throw Stopped{0};
    pollfd p{state.fd, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) < 0 && errno == EINTR && stopSignal != 0) throw Stopped{0};
}

// Takes in what the server has sent; its keys enter at the next EnterPosted.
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

    moments::Reset(moments::Timing::RealTime);
    moments::SessionStart start{.timeOfDay = real_time::LocalTimeOfDay(),
                                .installBots = &seats::InstallBots};
    start.seats.bots = options.bots;
    start.seats.seed = options.botSeed;
    const recording::Header header = moments::StartSession(start);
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

namespace moments::face {

using room::state;

double Now() {
    return real_time::NowMs();
}

void SleepUntil(double realMs, std::uint64_t) {
    real_time::SleepUntilMs(realMs);
}

// Everything written so far goes to the server before the program waits.
void Pace(std::uint32_t ms, std::uint64_t) {
    room::Flush();
    if (ms == 0) return;
    MakeUpLateWait(ms);
    // The wait's `at` told how far the program has got: the poll that follows at once needs none.
    state.flushed = precise_wait::Clock::now();
}

// A program that does not wait (a match at delay 0) still tells how far it has got.
void Show(Call call) {
    if (call == Call::Poll && precise_wait::Clock::now() - state.flushed > room::kFlushEvery)
        room::Flush();
}

// The moment a call begins: its hash now and then (and at every block for a key: a menu or an
// outcome screen that differs shows there), then the keys that have come.
void AtMoment(Call call, const key_entry::Moment& moment) {
    state.begun = true;
    if (call == Call::Block || moment.call % net::kHashEvery == 0)
        state.out += net::HashLine(moment.call, net::HashVideo(pc::machine.video)) + "\n";
    room::TakeInput();
}

void Blocked() {}
void Unblocked() {}

// While blocked, the program clock runs with real time, and the clients hear how far. An `at`
// has told them that nothing more enters up to its clock in this call.
void AwaitKeys() {
    room::Flush();
    room::AwaitInput(static_cast<int>(net::kBlockProgressMs));
    if (state.atSent && state.at.call == key_entry::Now().call)
        key_entry::SetClock(state.at.clockMs + 1);
    room::TakeInput();
}

// The room's program is the room's authority: it plays no stream and no recording.
bool InRoom() {
    return false;
}
std::uint64_t RoomStep(const key_entry::Moment& now) {
    return now.clockMs;
}
void RoomCovered(const key_entry::Moment&) {}
void RoomChecked() {}
std::optional<std::uint64_t> NextOwnKey() {
    return std::nullopt;
}
void PassTo(std::uint64_t) {}
void NoMoreKeys(bool) {
    throw room::Stopped{0};
}

void Play(int, std::uint64_t) {}

}  // namespace moments::face

namespace host {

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
