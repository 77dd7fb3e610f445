// The host functions as the window provides them, called on the game thread.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "hosts/common/desktop_io.h"
#include "hosts/common/precise_wait.h"
#include "hosts/common/program_folder.h"
#include "hosts/window/host_state.h"
#include "hosts/window/online.h"
#include "hosts/window/shared_frame.h"
#include "hosts/window/speaker.h"
#include "keyentry/key_entry.h"
#include "platform/devices/machine.h"
#include "platform/host.h"
#include "recording/player.h"

namespace {

// Beyond this a late wait (the machine stalled) is not made up: the game carries on from now.
constexpr auto kMaxMadeUp = std::chrono::milliseconds(100);

bool KeyReady(bool orBreak) {
    return !pc::machine.keyboard.Empty() || (orBreak && pc::machine.keyboard.BreakPending());
}

// A room's live replay: while far behind the room, no waits, no pictures and no sound (the
// speaker takes up the program's last tone when it catches up).
int silencedHz = -1;

void CaughtUp() {
    if (silencedHz < 0) return;
    window::SetSpeaker(silencedHz, key_entry::Now().clockMs);
    silencedHz = -1;
}

// A replay of a cut recording ends where the cut is: the window stays as it is until closed.
void StopIfCut() {
    if (!recording::CutReached()) return;
    std::fprintf(stderr, "brimvolt: %s was cut short here; the replay ends where it does\n",
                 window::state.replayName.c_str());
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
}

// Every host call: the keys due now enter, a replay may reach its cut.
void EnterDue() {
    key_entry::EnterPosted();
    StopIfCut();
}

}  // namespace

namespace host {

// Keys from the window wait in the key entry's inbox and enter the buffer only at these calls,
// as on every host.
void WaitMilliseconds(std::uint32_t ms) {
    if (window::online::Active()) {
        // The picture shows as soon as the program has drawn it; the wait then ends when the
        // jitter buffer says.
        const std::uint64_t until = key_entry::Now().clockMs + ms;
        window::state.fastForwarding = window::online::FastForwarding(until);
        if (!window::state.fastForwarding) {
            CaughtUp();
            window::PublishFrame(ms != 0);
            if (ms != 0) window::online::NoteFrame();
            window::online::WaitForPlayout(until, ms);
        }
    } else {
        window::PublishFrame(ms != 0);
    }
    if (ms != 0 && !window::online::Active()) {
        // A wait that came back late is made up by the next one (within reason), so that real
        // time keeps step with the program clock.
        const auto deadline =
            precise_wait::Clock::now() - window::state.waitLateness + std::chrono::milliseconds(ms);
        precise_wait::WaitUntil(deadline);
        const auto late = precise_wait::Clock::now() - deadline;
        window::state.waitLateness = late < kMaxMadeUp ? late : precise_wait::Clock::duration{};
    }
    key_entry::AdvanceClock(ms);
    key_entry::BeginCall();
    EnterDue();
    key_entry::Drive();
}

void WaitForKey(bool orBreak) {
    if (!window::state.fastForwarding) window::PublishFrame(true);
    window::state.waitLateness = {};
    key_entry::BeginCall();
    EnterDue();
    key_entry::Drive();
    // In a room the clock follows the room's through the block.
    if (window::online::Active()) {
        window::online::WaitInBlock(&KeyReady, orBreak);
        return;
    }
    auto ready = [orBreak] { return KeyReady(orBreak); };
    // While blocked, the program clock runs with real time.
    const auto start = std::chrono::steady_clock::now();
    const std::uint64_t startClock = key_entry::Now().clockMs;
    // A replay waits, in real time, until the recorded clock of the next entry of this call;
    // when the recording has none, it has ended, and the window stays as it is.
    while (key_entry::Replaying() && !ready()) {
        const std::optional<std::uint64_t> next = key_entry::NextRecordedClock();
        StopIfCut();
        if (!next) {
            std::this_thread::sleep_for(std::chrono::hours(1));
            continue;
        }
        std::this_thread::sleep_until(
            start + std::chrono::milliseconds(std::max(*next, startClock) - startClock));
        key_entry::SetClock(*next);
        EnterDue();
    }
    while (!ready()) {
        key_entry::WaitForPosted(1000);
        const auto blocked = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
        key_entry::SetClock(startClock + static_cast<std::uint64_t>(blocked.count()));
        key_entry::EnterPosted();
    }
}

void PollKeyboard() {
    if (!window::state.fastForwarding) window::PublishFrame(false);
    key_entry::BeginCall();
    EnterDue();
    key_entry::Drive();
}

void Speaker(int hz) {
    if (window::state.fastForwarding)
        silencedHz = hz;
    else
        window::SetSpeaker(hz, key_entry::Now().clockMs);
    desktop::LineLog& log = window::state.tonesLog;
    if (log.fd >= 0) {
        const std::string ms = std::to_string(key_entry::Now().clockMs);
        desktop::AppendLine(log, hz > 0 ? ms + " on " + std::to_string(hz) + "\n" : ms + " off\n");
    }
}

std::uint32_t TimeOfDayHundredths() {
    return key_entry::TimeOfDayHundredths();
}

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
