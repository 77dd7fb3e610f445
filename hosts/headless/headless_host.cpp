#include <signal.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>

#include "hosts/common/desktop_io.h"
#include "hosts/common/program_folder.h"
#include "hosts/headless/headless.h"
#include "hosts/headless/shots.h"
#include "keyentry/key_entry.h"
#include "moments/face.h"
#include "moments/moments.h"
#include "moments/state.h"
#include "net/client.h"
#include "platform/devices/machine.h"
#include "platform/host.h"

namespace headless {

namespace {

// In a room the script's keys go to the room this far ahead of their time, stamped with it, so
// that the room enters them at exactly their clock as the runner does offline; well within what
// the room holds.
constexpr std::uint64_t kKeysAheadMs = 1000;
static_assert(kKeysAheadMs < net::kMostStampAheadMs);

struct Runner {
    Options options;
    Script script;
    std::size_t next = 0;  // the first script event not yet carried out
    std::size_t sent = 0;  // in a room: the first script event not yet sent ahead
    desktop::LineLog tones;
    std::uint64_t nextFrameMs = 0;  // the program time of the next frame picture
    bool outputFailed = false;      // a shot, a frame or the tone log could not be written
};

Runner runner;

volatile std::sig_atomic_t interruptSignal = 0;

void NoteInterrupt(int signal) {
    interruptSignal = signal;
    net::client::Interrupt();
}

// A caught signal ends the run at the host call after it, as a status of 128 + the signal.
void StopIfInterrupted() {
    if (interruptSignal != 0) throw ProgramEnded{128 + interruptSignal};
}

// Out of a room, the script presses its keys as any device does; among a recording's own lines,
// which a replay enters in place of anything pressed, they enter at once.
void Press(const key_entry::Entry& entry) {
    if (key_entry::Replaying())
        key_entry::Enter(entry);
    else
        key_entry::Press(entry);
}

// In a room: the script's keys timed up to `clockMs` + kKeysAheadMs go to the room now, each
// stamped with its time alone (the room enters it at the first call whose clock reaches it, or in
// a block at that clock). The runner's clock follows the stream's edge, which it runs to as soon
// as the stream covers a call. They come back in the stream; nothing takes a send back, not even
// a tick run again.
void SendAhead(std::uint64_t clockMs) {
    const std::uint64_t until =
        std::min(clockMs > UINT64_MAX - kKeysAheadMs ? UINT64_MAX : clockMs + kKeysAheadMs,
                 runner.options.maxMs);  // beyond it the run has ended
    for (; runner.sent < runner.script.events.size(); ++runner.sent) {
        const ScriptEvent& event = runner.script.events[runner.sent];
        if (event.timeMs > until) break;
        const net::KeyStamp stamp{.call = std::nullopt, .clockMs = event.timeMs};
        if (event.kind == ScriptEvent::Kind::Key)
            net::client::SendStampedKey({.key = event.key, .origin = key_entry::Origin::Script},
                                        stamp);
        else if (event.kind == ScriptEvent::Kind::Break)
            net::client::SendStampedKey({.ctrlBreak = true, .origin = key_entry::Origin::Script},
                                        stamp);
    }
}

void Carry(const ScriptEvent& event) {
    switch (event.kind) {
        case ScriptEvent::Kind::Key:
            if (!runner.options.inRoom)
                Press({.key = event.key, .origin = key_entry::Origin::Script});
            break;
        case ScriptEvent::Kind::Break:
            if (!runner.options.inRoom)
                Press({.ctrlBreak = true, .origin = key_entry::Origin::Script});
            break;
        case ScriptEvent::Kind::Shot:
            // A tick run again shows nothing: its shot was taken the first time.
            if (moments::Rerunning()) break;
            if (!WriteShot(pc::machine.video, runner.options.outDir, event.shotName)) {
                std::fprintf(stderr, "headless: cannot write shot %s\n", event.shotName.c_str());
                runner.outputFailed = true;
            }
            break;
        case ScriptEvent::Kind::Room:
            if (runner.options.sendToRoom != nullptr) runner.options.sendToRoom(event.roomLine);
            break;
    }
}

// Carries out, in order, every script event timed at or before `until` (in a room, its keys
// were sent ahead).
void CarryUntil(std::uint64_t until) {
    if (runner.options.inRoom) SendAhead(until);
    while (runner.next < runner.script.events.size() &&
           runner.script.events[runner.next].timeMs <= until) {
        const ScriptEvent& event = runner.script.events[runner.next++];
        key_entry::SetClock(event.timeMs);
        Carry(event);
    }
}

// The screen shows what the program drew before it waited for as long as it waits: every frame
// timed before `until` shows the video memory as it is now. A long wait makes many frames, so a
// signal is looked at before each.
void WriteFramesBefore(std::uint64_t until) {
    const std::uint64_t every = runner.options.framesEvery;
    if (every == 0) return;
    for (; runner.nextFrameMs < until; runner.nextFrameMs += every) {
        StopIfInterrupted();
        if (!WriteFrame(pc::machine.video, runner.options.outDir, runner.nextFrameMs)) {
            std::fprintf(stderr, "headless: cannot write frame %llu\n",
                         static_cast<unsigned long long>(runner.nextFrameMs));
            runner.outputFailed = true;
        }
        if (runner.nextFrameMs > UINT64_MAX - every) {
            runner.nextFrameMs = UINT64_MAX;  // the clock's end: no frame comes after it
            break;
        }
    }
}

[[noreturn]] void Stop(int status) {
    throw ProgramEnded{status};
}

[[noreturn]] void StopAtTimeLimit() {
    WriteFramesBefore(runner.options.maxMs);
    CarryUntil(runner.options.maxMs);
    key_entry::SetClock(runner.options.maxMs);
    std::fprintf(stderr,
                 "headless: stopped at the time limit, %llu ms of program time (--max-ms)\n",
                 static_cast<unsigned long long>(runner.options.maxMs));
    Stop(kStatusTimeLimit);
}

}  // namespace

bool Start(const Options& options, Script script) {
    runner.options = options;
    runner.script = std::move(script);
    runner.next = 0;
    runner.sent = 0;
    runner.nextFrameMs = 0;
    runner.outputFailed = false;
    if (options.writeTones &&
        !desktop::OpenLineLog(runner.tones, options.outDir + "/tones.log", "headless"))
        return false;
    if (!options.writeTones) runner.tones = {};
    pc::machine.keyboard.Clear();
    pc::machine.keyboard.ClearBreak();
    moments::Reset(moments::Timing::ProgramClock);
    key_entry::SetStartTimeOfDay(options.clockStartHundredths);
    return true;
}

bool OutputFailed() {
    return runner.outputFailed || runner.tones.failed;
}

void WriteFinalShot() {
    if (!WriteShot(pc::machine.video, runner.options.outDir, "final")) {
        std::fputs("headless: cannot write shot final\n", stderr);
        runner.outputFailed = true;
    }
}

std::uint64_t Now() {
    return key_entry::Now().clockMs;
}

std::uint64_t ScriptPlace() {
    return runner.next;
}

void LoadScriptPlace(std::uint64_t place) {
    runner.next = static_cast<std::size_t>(place);
}

void CatchInterrupts() {
    struct sigaction action {};
    action.sa_handler = NoteInterrupt;
    sigemptyset(&action.sa_mask);
    // SIGHUP: the terminal closed; the run ends as on SIGTERM.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        // A signal ignored from the start (a background job, nohup) stays ignored.
        struct sigaction before {};
        if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        sigaction(signal, &action, nullptr);
    }
}

int InterruptSignal() {
    return interruptSignal;
}

}  // namespace headless

namespace moments::face {

using headless::runner;

// The runner keeps no real time: its waits take none, and a block jumps the program clock.
double Now() {
    return 0;
}
void SleepUntil(double, std::uint64_t) {}
void AwaitKeys() {}

// Every host call is a moment at which keys enter the buffer: the script's keys timed up to the
// clock, then a recording's entries due, then the seat drivers'.
void Pace(std::uint32_t, std::uint64_t untilMs) {
    headless::StopIfInterrupted();
    if (untilMs > runner.options.maxMs) headless::StopAtTimeLimit();
    headless::WriteFramesBefore(untilMs);
}

void Show(Call) {
    headless::StopIfInterrupted();
}

void AtMoment(Call, const key_entry::Moment& moment) {
    headless::CarryUntil(moment.clockMs);
}

void Blocked() {}
void Unblocked() {}

bool InRoom() {
    return runner.options.inRoom;
}

// In a room the clock follows the server's through a block, and the script's keys go out ahead
// of their times (PassTo).
std::uint64_t RoomStep(const key_entry::Moment& now) {
    headless::StopIfInterrupted();
    return net::client::WaitInBlock(now.call, now.clockMs, std::chrono::milliseconds(100)).clockMs;
}

// The client's stream blocks in its own source until it covers the moment, and stops the
// program when the picture differs (net::client::StreamStopped).
void RoomCovered(const key_entry::Moment&) {}
void RoomChecked() {}

std::optional<std::uint64_t> NextOwnKey() {
    if (runner.next == runner.script.events.size()) return std::nullopt;
    return runner.script.events[runner.next].timeMs;
}

void PassTo(std::uint64_t clockMs) {
    if (clockMs > runner.options.maxMs) headless::StopAtTimeLimit();
    headless::WriteFramesBefore(clockMs);
    headless::CarryUntil(clockMs);
}

// A replay of a cut recording ends where the cut is: past it, the keys are not known.
void NoMoreKeys(bool cut) {
    if (cut)
        std::fprintf(stderr, "headless: %s was cut short here; the replay ends where it does\n",
                     runner.options.keysName.c_str());
    else
        std::fputs("headless: no more keys\n", stderr);
    headless::Stop(headless::kStatusNoMoreKeys);
}

void Play(int hz, std::uint64_t clockMs) {
    if (runner.tones.fd < 0) return;
    const std::string ms = std::to_string(clockMs);
    desktop::AppendLine(runner.tones,
                        hz > 0 ? ms + " on " + std::to_string(hz) + "\n" : ms + " off\n");
}

}  // namespace moments::face

namespace host {

void WriteStdout(std::string_view bytes) {
    desktop::WriteToStdout(bytes);
}

std::optional<std::vector<std::uint8_t>> ReadFile(const std::string& name) {
    return desktop::ReadProgramFile(name, "headless");
}

void Exit(int code) {
    throw headless::ProgramEnded{code};
}

}  // namespace host
