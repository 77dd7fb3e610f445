// The window's face for the host-call driver, and the host functions the driver leaves to it; all
// called on the game thread.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "hosts/common/desktop_io.h"
#include "hosts/common/program_folder.h"
#include "hosts/common/real_time.h"
#include "hosts/window/host_state.h"
#include "hosts/window/online.h"
#include "hosts/window/shared_frame.h"
#include "hosts/window/speaker.h"
#include "keyentry/key_entry.h"
#include "moments/face.h"
#include "moments/moments.h"
#include "net/client.h"
#include "platform/host.h"

namespace {

// A room's live replay: while far behind the room, no waits, no pictures and no sound (the
// speaker takes up the program's last tone when it catches up).
int silencedHz = -1;

void CaughtUp() {
    if (silencedHz < 0) return;
    window::SetSpeaker(silencedHz, key_entry::Now().clockMs);
    silencedHz = -1;
}

}  // namespace

namespace moments::face {

double Now() {
    return real_time::NowMs();
}

void SleepUntil(double realMs, std::uint64_t) {
    real_time::SleepUntilMs(realMs);
}

// Keys from the window wait in the key entry's inbox and enter the buffer only at the calls, as
// on every host.
void Pace(std::uint32_t ms, std::uint64_t untilMs) {
    if (!window::online::InRoom()) {
        window::PublishFrame(ms != 0);
        if (ms != 0) MakeUpLateWait(ms);
        return;
    }
    // The picture shows as soon as the program has drawn it; the wait then ends when the jitter
    // buffer says.
    window::state.fastForwarding = window::online::FastForwarding(untilMs);
    if (window::state.fastForwarding) return;
    CaughtUp();
    window::PublishFrame(ms != 0);
    if (ms != 0) window::online::NoteFrame();
    window::online::WaitForPlayout(untilMs, ms);
}

void Show(Call call) {
    if (!window::state.fastForwarding) window::PublishFrame(call == Call::Block);
}

void AtMoment(Call, const key_entry::Moment&) {}

void Blocked() {}

void Unblocked() {
    if (window::online::InRoom()) window::online::BlockEnded();
}

void AwaitKeys() {
    key_entry::WaitForPosted(1000);
}

bool InRoom() {
    return window::online::InRoom();
}

std::uint64_t RoomStep(const key_entry::Moment& now) {
    return net::client::WaitInBlock(now.call, now.clockMs, std::chrono::milliseconds(100)).clockMs;
}

// The desktop client's stream blocks in its own source until it covers the moment, and stops the
// program when the picture differs (net::client::StreamStopped).
void RoomCovered(const key_entry::Moment&) {}
void RoomChecked() {}

// The window keeps real time: a block never jumps the clock.
std::optional<std::uint64_t> NextOwnKey() {
    return std::nullopt;
}
void PassTo(std::uint64_t) {}

// A replay that ended, or reached its recording's cut: the window stays as it is until closed.
void NoMoreKeys(bool cut) {
    if (cut)
        std::fprintf(stderr, "brimvolt: %s was cut short here; the replay ends where it does\n",
                     window::state.replayName.c_str());
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
}

void Play(int hz, std::uint64_t clockMs) {
    if (window::state.fastForwarding)
        silencedHz = hz;
    else
        window::SetSpeaker(hz, clockMs);
    desktop::LineLog& log = window::state.tonesLog;
    if (log.fd >= 0) {
        const std::string ms = std::to_string(clockMs);
        desktop::AppendLine(log, hz > 0 ? ms + " on " + std::to_string(hz) + "\n" : ms + " off\n");
    }
}

}  // namespace moments::face

namespace host {

void WriteStdout(std::string_view bytes) {
    desktop::WriteToStdout(bytes);
}

std::optional<std::vector<std::uint8_t>> ReadFile(const std::string& name) {
    return desktop::ReadProgramFile(name, "brimvolt");
}

void Exit(int code) {
    if (std::this_thread::get_id() == window::state.gameThread) throw window::ProgramExit{code};
    // Not expected off the game thread; end without unwinding someone else's stack.
    std::_Exit(code);
}

}  // namespace host
