#include "hosts/server/room.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <vector>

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
#include "recording/player.h"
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

// A client's key stamped for a moment the room has not reached yet, with who sent it.
struct HeldKey {
    net::KeyStamp stamp;
    key_entry::Entry entry;
    bool owner = false;
};

// At most this many stamped keys refused or dropped are logged in a room's life.
constexpr int kMostDropNotes = 5;

// The room process's own state (the server's record of a room is net::server::Room).
struct RoomProcess {
    int fd = -1;
    std::string path;
    std::string out;       // lines for the server, written at the next real wait
    std::string in;        // what came from the server, up to a whole line
    key_entry::Moment at;  // the last `at` sent
    bool atSent = false;
    bool begun = false;                         // the program has begun its first host call
    precise_wait::Clock::time_point flushed{};  // the last Flush
    bool ended = false;                         // the program ended (host::Exit)
    // A resumed room runs fast, taking no keys and sending no `at` or `hash`, until it has
    // replayed its recording and reached `until`; then it goes on live.
    bool fast = false;
    std::uint64_t keep = 0;  // the bytes of the recording before its `cut` line
    key_entry::Moment until;
    std::vector<seats::BotSeat> bots;
    std::uint64_t botSeed = 0;
    std::vector<HeldKey> held;  // stamped keys waiting for their moment, in the order they came
    // Computer players the owner seated or removed, waiting for the arena to leave the screen:
    // a bot joins or leaves between matches, never in the middle of one.
    std::vector<net::RoomBot> seatings;
    int dropNotes = 0;
    // Ready before the next match: at an outcome screen the owner's keys, which leave it, wait
    // until every player who steered in the match has pressed a key there too (those keys go no
    // further), or kReadyWaitMs has passed since the screen showed.
    struct Readiness {
        bool atOutcome = false;  // blocked for a key at an outcome screen
        double since = 0;        // when it showed (real ms)
        std::array<bool, seats::kSeatCount + 1> steered{}, ready{};  // by cycle
        std::vector<key_entry::Entry> held;                          // the owner's, in order
    } readiness;
};

RoomProcess state;
volatile std::sig_atomic_t stopSignal = 0;

void NoteStop(int signal) {
    stopSignal = signal;
}

// A resumed room replaying its recording sends its lines to the server in writes this large.
constexpr std::size_t kFastChunk = 64 * 1024;
// How long an outcome screen waits for its players to be ready before the owner's key leaves it.
constexpr double kReadyWaitMs = 3000;

void GoLiveAt(const key_entry::Moment& now);

// An entry goes to the recording at once (the file ends in `cut` until the room ends whole) and
// to the server with the next flush. A resumed room's replayed entries are in the file already.
void Observe(const key_entry::Moment& moment, const key_entry::Entry& entry) {
    if (!state.fast) recording::RecordEntry(moment, entry);
    state.out += recording::EntryLine(moment, entry);
    if (state.fast && key_entry::Replaying() && recording::PlayedAll()) {
        // The last entry of the recording: nothing more is replayed, and a block for a key that
        // comes next waits for the clients' keys.
        key_entry::SetSource({});
        GoLiveAt(key_entry::Now());
    }
}

// Everything written so far, and how far the program has got. A server that is gone ends the
// room as SIGTERM does. An `at` says the program has passed a call, so none goes before the
// first: the first call's hash then comes before the `at` that passes it, as every call's does.
void Flush() {
    if (state.fast && state.out.size() < kFastChunk) return;
    const key_entry::Moment now = key_entry::Now();
    if (state.begun && !state.fast && (!state.atSent || !(now == state.at))) {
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

// Whether a computer player drives `seat` now: one removed in a match drives it to the match's
// end (SeatBotsBetweenMatches).
bool BotDrives(int seat) {
    return std::any_of(state.bots.begin(), state.bots.end(),
                       [seat](const seats::BotSeat& b) { return b.seat == seat; });
}

// Who presses what: in a match a seated player its own cycle's keys, unless its computer player
// still drives it (a cycle freed of one in a match has one driver until the match ends), and the
// owner the keys that are no cycle's; outside a match the owner alone.
bool MayPress(int seat, bool owner, const key_entry::Entry& entry) {
    if (!seats::ShowsArena(pc::machine.video)) return owner;
    if (seat != 0 && !entry.ctrlBreak && seats::IsSeatKey(seat, entry.key)) return !BotDrives(seat);
    return owner && !AnySeatKey(entry);
}

// Whether a stamped key is due at the room's moment `now`: its call passed, or its clock reached
// in its call. A clock-only stamp is due at the first call whose clock reaches it; a call stamped
// with a clock the room's has passed can never come (the clock never goes back), so it is due.
bool Due(const net::KeyStamp& at, const key_entry::Moment& now) {
    if (!at.call) return at.clockMs <= now.clockMs;
    return *at.call < now.call || (*at.call == now.call && at.clockMs <= now.clockMs) ||
           at.clockMs < now.clockMs;
}

// The server logs what the room writes on standard error, within its budget; a flood of bad
// stamps still says only a few lines.
void NoteDropped(const char* why, const net::KeyStamp& stamp) {
    if (state.dropNotes == kMostDropNotes) return;
    ++state.dropNotes;
    std::fprintf(stderr, "brimvolt-server: a key for clock %llu dropped: %s%s\n",
                 static_cast<unsigned long long>(stamp.clockMs), why,
                 state.dropNotes == kMostDropNotes ? " (no more such notes)" : "");
}

// The owner's held keys go once every player of the match is ready, or the wait is over.
void ReleaseIfReady() {
    auto& r = state.readiness;
    if (r.held.empty()) return;
    bool all = true;
    for (int seat = 1; seat <= seats::kSeatCount; ++seat)
        all = all && (!r.steered[static_cast<std::size_t>(seat)] ||
                      r.ready[static_cast<std::size_t>(seat)]);
    if (!all && real_time::NowMs() - r.since < kReadyWaitMs) return;
    for (const key_entry::Entry& entry : r.held)
        key_entry::Post(entry);
    r.held.clear();
}

// At each call: whether the program is blocked at an outcome screen (read from video memory, as
// the computer players read the arena). Leaving one, the next match's players are counted anew.
void LookForOutcome(bool blocked) {
    auto& r = state.readiness;
    const pc::Video& video = pc::machine.video;
    const bool outcome = blocked && !seats::ShowsArena(video) && seats::OutcomeShown(video) != -1;
    if (outcome && !r.atOutcome) {
        r.since = real_time::NowMs();
        r.ready = {};
    }
    if (!outcome && r.atOutcome) {
        ReleaseIfReady();
        r.steered = {};
    }
    r.atOutcome = outcome;
}

// A key for now (or a held one whose moment came): at an outcome screen it counts its player
// ready, and the owner's waits for the others (ReleaseIfReady); otherwise it enters at the next
// EnterPosted when its sender may press it.
void PostIfAllowed(int seat, bool owner, const key_entry::Entry& entry) {
    auto& r = state.readiness;
    const auto index = static_cast<std::size_t>(seat);
    if (r.atOutcome) {
        if (seat != 0) r.ready[index] = true;
        if (MayPress(seat, owner, entry)) r.held.push_back(entry);
        ReleaseIfReady();
        return;
    }
    if (!MayPress(seat, owner, entry)) return;
    if (seat != 0 && !entry.ctrlBreak && seats::IsSeatKey(seat, entry.key) &&
        seats::ShowsArena(pc::machine.video))
        r.steered[index] = true;
    key_entry::Post(entry);
}

// One line from the server: net::RoomKeyLine's. The server checked the key; a line this room
// cannot read is dropped. A key without a stamp, or stamped for a moment the room has reached or
// passed, is posted now; one stamped for later is held until then, and one stamped too far ahead
// is refused.
void TakeLine(std::string_view line) {
    if (const std::optional<net::RoomBot> bot = net::ParseRoomBotLine(line)) {
        if (state.seatings.size() < net::kMostHeldKeys) state.seatings.push_back(*bot);
        return;
    }
    const std::optional<net::RoomKey> key = net::ParseRoomKeyLine(line);
    if (!key) return;
    key_entry::Entry entry = key->key;
    entry.origin = key_entry::Origin::Keyboard;
    entry.seat = key->seat;
    const key_entry::Moment now = key_entry::Now();
    if (!key->stamp || Due(*key->stamp, now)) return PostIfAllowed(key->seat, key->owner, entry);
    // Not due: its clock is at or past the room's.
    if (key->stamp->clockMs - now.clockMs > net::kMostStampAheadMs)
        return NoteDropped("stamped too far ahead of the room's clock", *key->stamp);
    if (state.held.size() >= net::kMostHeldKeys)
        return NoteDropped("too many keys held for later", *key->stamp);
    state.held.push_back({*key->stamp, entry, key->owner});
}

// Posts the held keys due at `now`, in the order they came.
void PostHeld(const key_entry::Moment& now) {
    std::size_t kept = 0;
    for (HeldKey& key : state.held) {
        if (Due(key.stamp, now))
            PostIfAllowed(key.entry.seat, key.owner, key.entry);
        else
            state.held[kept++] = key;
    }
    state.held.resize(kept);
}

// The clock at which the next held key is due in the current call, if one is.
std::optional<std::uint64_t> NextHeldClock() {
    const std::uint64_t call = key_entry::Now().call;
    std::optional<std::uint64_t> next;
    for (const HeldKey& key : state.held)
        if ((!key.stamp.call || *key.stamp.call <= call) && (!next || key.stamp.clockMs < *next))
            next = key.stamp.clockMs;
    return next;
}

// Outside a match, the computer players seated or removed since take their cycles or leave them.
void SeatBotsBetweenMatches() {
    if (state.seatings.empty() || seats::ShowsArena(pc::machine.video)) return;
    for (const net::RoomBot& bot : state.seatings) {
        std::erase_if(state.bots, [&](const seats::BotSeat& b) { return b.seat == bot.seat; });
        if (bot.level) state.bots.emplace_back(bot.seat, *bot.level);
        seats::SeatBot(bot.seat, bot.level);
    }
    state.seatings.clear();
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

// Takes in what came, and lets the owner's held keys go once the players are ready.
void TakeInputAndRelease() {
    TakeInput();
    ReleaseIfReady();
}

// From here on the room is live: its entries go to the file after the ones it replayed, its bots
// play, the clients' keys enter and the waits take real time.
void GoLive() {
    state.fast = false;
    std::string error;
    if (!recording::ContinueRecording(state.path, state.keep, error))
        std::fprintf(stderr, "brimvolt-server: %s\n", error.c_str());
    key_entry::SetObserver(&Observe);
    seats::InstallBots(state.bots, state.botSeed);
}

// Whether a resumed room has replayed everything and come to where it is to go on live.
void GoLiveAt(const key_entry::Moment& now) {
    if (!state.fast || key_entry::Replaying()) return;
    if (now.call > state.until.call ||
        (now.call == state.until.call && now.clockMs >= state.until.clockMs))
        GoLive();
}

// A resumed room's recording: read whole, it must end in `cut` (a room whose program ended has
// nothing to go on with). Its entries become the replay; `keep` the bytes before the `cut` line.
bool LoadResumed(recording::Recording& resumed) {
    std::optional<std::vector<std::uint8_t>> bytes = desktop::ReadWholeFile(state.path);
    if (!bytes) {
        std::fprintf(stderr, "brimvolt-server: cannot read the recording %s\n", state.path.c_str());
        return false;
    }
    const std::string text(bytes->begin(), bytes->end());
    recording::ReadError error;
    if (!recording::ReadRecordingOnly(text, resumed, error)) {
        std::fprintf(stderr, "brimvolt-server: the recording %s is damaged at line %d: %s\n",
                     state.path.c_str(), error.line, error.message.c_str());
        return false;
    }
    constexpr std::string_view kCut = "cut\n";
    const std::size_t cut = text.rfind(kCut);
    if (!resumed.cut || cut == std::string::npos || (cut != 0 && text[cut - 1] != '\n') ||
        text.find_first_not_of('\n', cut + kCut.size()) != std::string::npos) {
        std::fprintf(stderr,
                     "brimvolt-server: the recording %s ends whole: its room has nothing to "
                     "resume\n",
                     state.path.c_str());
        return false;
    }
    state.keep = cut;
    return true;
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
    state.bots = options.bots;
    state.botSeed = options.botSeed;
    state.until = options.until;
    recording::Recording resumed;
    recording::Header header;
    if (options.resume) {
        if (!LoadResumed(resumed)) return 2;
        // Replayed to its end without a stop at its cut: the room goes on from there.
        resumed.cut = false;
        const bool anyEntry = !resumed.entries.empty();
        header = moments::StartSession({.replay = &resumed});
        state.fast = true;
        key_entry::SetObserver(&Observe);
        if (!anyEntry) key_entry::SetSource({});
    } else {
        moments::SessionStart start{.timeOfDay = real_time::LocalTimeOfDay(),
                                    .installBots = &seats::InstallBots};
        start.seats.bots = options.bots;
        start.seats.seed = options.botSeed;
        header = moments::StartSession(start);
        std::string error;
        if (!recording::StartRecording(options.recordPath, header, error))
            std::fprintf(stderr, "brimvolt-server: %s\n", error.c_str());
        key_entry::SetObserver(&Observe);
    }
    state.out += recording::HeaderText(header);

    int status = 0;
    try {
        if (state.fast) GoLiveAt(key_entry::Now());
        Flush();
        RunProgram();
    } catch (const Stopped& stopped) {
        status = stopped.status;
    }
    // A room cut short, by a signal or its server's going away, keeps its `cut` line: a replay
    // stops there, and the room's server may resume it.
    if (!recording::StopRecording(state.ended)) status = status == 0 ? 1 : status;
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
    if (state.fast) return;
    real_time::SleepUntilMs(realMs);
}

// Everything written so far goes to the server before the program waits.
void Pace(std::uint32_t ms, std::uint64_t) {
    room::Flush();
    if (ms == 0 || state.fast) return;
    MakeUpLateWait(ms);
    // The wait's `at` told how far the program has got: the poll that follows at once needs none.
    state.flushed = precise_wait::Clock::now();
}

// A program that does not wait (a match at delay 0) still tells how far it has got.
void Show(Call call) {
    if (state.fast) return;
    if (call == Call::Poll && precise_wait::Clock::now() - state.flushed > room::kFlushEvery)
        room::Flush();
}

// The moment a call begins: its hash now and then (and at every block for a key: a menu or an
// outcome screen that differs shows there), then the keys that have come.
void AtMoment(Call call, const key_entry::Moment& moment) {
    state.begun = true;
    room::GoLiveAt(moment);
    if (state.fast) return;
    if (call == Call::Block || moment.call % net::kHashEvery == 0)
        state.out += net::HashLine(moment.call, net::HashVideo(pc::machine.video)) + "\n";
    room::LookForOutcome(call == Call::Block);
    room::PostHeld(moment);
    room::TakeInput();
    room::SeatBotsBetweenMatches();
}

void Blocked() {}
void Unblocked() {}

// While blocked, the program clock runs with real time, and the clients hear how far. An `at`
// has told them that nothing more enters up to its clock in this call. The wait ends in time for
// the next held key, which the driver then enters at exactly its clock (NextOwnKey, PassTo).
void AwaitKeys() {
    // A resumed room blocked where it is to go on live: its clock is there at once.
    // Blocked anywhere else, it has nothing to wait for but the clients' keys.
    if (state.fast) {
        if (key_entry::Now().call == state.until.call) key_entry::SetClock(state.until.clockMs);
        room::GoLive();
    }
    room::Flush();
    std::uint64_t timeoutMs = net::kBlockProgressMs;
    if (const std::optional<std::uint64_t> next = room::NextHeldClock()) {
        const std::uint64_t clockMs = key_entry::Now().clockMs;
        timeoutMs = std::min(timeoutMs, *next > clockMs ? *next - clockMs : 0);
    }
    room::AwaitInput(static_cast<int>(timeoutMs));
    if (state.atSent && state.at.call == key_entry::Now().call)
        key_entry::SetClock(state.at.clockMs + 1);
    room::TakeInputAndRelease();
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
// Blocked: the held keys of this call, which enter at exactly their clocks.
std::optional<std::uint64_t> NextOwnKey() {
    return room::NextHeldClock();
}
void PassTo(std::uint64_t clockMs) {
    room::PostHeld({clockMs, key_entry::Now().call});
}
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
    room::state.fast = false;
    room::state.ended = true;
    room::Flush();
    room::state.out += net::EndLine(code) + "\n";
    room::Flush();
    throw room::Stopped{code};
}

}  // namespace host
