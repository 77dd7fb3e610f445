// The host calls of platform/host.h that carry the program's input: its waits, blocks for a key
// and polls, the speaker, the time of day and the processor class. The host's face (face.h)
// supplies what differs; the order in which keys enter is this file's alone.

#include <algorithm>
#include <cstdint>
#include <optional>

#include "cpuid/cpuid.h"
#include "keyentry/key_entry.h"
#include "moments/face.h"
#include "moments/moments.h"
#include "moments/state.h"
#include "platform/devices/machine.h"
#include "platform/host.h"
#include "recording/player.h"

namespace moments {
namespace {

// Beyond this a late wait is not made up: the program carries on from now.
constexpr double kMaxMadeUpMs = 100;

struct Run {
    Timing timing = Timing::RealTime;
    double lateness = 0;  // how late the last wait came back, in ms of real time
    std::optional<std::int16_t> cpuClass{};
    int hz = 0;        // the speaker as the program set it last, re-runs included
    int playedHz = 0;  // as the host was told last
};

Run run;

bool Ready(bool orBreak) {
    return !pc::machine.keyboard.Empty() || (orBreak && pc::machine.keyboard.BreakPending());
}

// A replay of a cut recording ends where the cut is: past it, the keys are not known.
void StopIfCut() {
    if (recording::CutReached()) face::NoMoreKeys(true);
}

// The keys due at the moment `now` enter: posted ones, or a replay's, or a room's.
void EnterDue(const key_entry::Moment& now) {
    const bool inRoom = face::InRoom();
    if (inRoom) face::RoomCovered(now);
    key_entry::EnterPosted();
    if (inRoom) face::RoomChecked();
    StopIfCut();
}

// A call's moment: it begins, the host brings its keys, the keys due enter, the seat drivers run.
void AtCall(face::Call call) {
    const key_entry::Moment now = key_entry::BeginCall();
    face::AtMoment(call, now);
    EnterDue(now);
    key_entry::Drive();
}

// In a room the clock follows the room's through the block, and the keys come in the stream.
void BlockInRoom(bool orBreak) {
    while (!Ready(orBreak)) {
        const std::uint64_t clockMs = face::RoomStep(key_entry::Now());
        face::PassTo(clockMs);
        key_entry::SetClock(clockMs);
        EnterDue(key_entry::Now());
    }
}

// On the program clock alone, the clock jumps to whichever comes first: the host's next key or
// the recording's next entry of this call. With neither, nothing can come.
void BlockOnProgramClock(bool orBreak) {
    while (!Ready(orBreak)) {
        const std::optional<std::uint64_t> recorded = key_entry::NextRecordedClock();
        const std::optional<std::uint64_t> own = face::NextOwnKey();
        if (!own && !recorded) {
            StopIfCut();
            face::NoMoreKeys(false);
        }
        const std::uint64_t next = own && recorded ? std::min(*own, *recorded)
                                   : own           ? *own
                                                   : *recorded;
        face::PassTo(next);
        key_entry::SetClock(next);
        EnterDue(key_entry::Now());
    }
}

// A replay waits, in real time, until the recorded clock of the next entry of this call; when
// the recording has none, it has ended.
void BlockOnReplay(bool orBreak, double start, std::uint64_t startClock) {
    while (key_entry::Replaying() && !Ready(orBreak)) {
        const std::optional<std::uint64_t> next = key_entry::NextRecordedClock();
        StopIfCut();
        if (!next) face::NoMoreKeys(false);
        face::SleepUntil(start + static_cast<double>(std::max(*next, startClock) - startClock),
                         *next);
        key_entry::SetClock(*next);
        EnterDue(key_entry::Now());
    }
}

// Keys from outside, while the program clock runs with real time. A host may bring keys of its
// own for a clock of this block (a room's keys stamped for a moment): once real time reaches it,
// the clock goes there exactly (never back) and the host posts what is due, so that such a key
// enters at the clock it was meant for.
void BlockForKeys(bool orBreak, double start, std::uint64_t startClock) {
    while (!Ready(orBreak)) {
        face::AwaitKeys();
        std::uint64_t clockMs = std::max(
            key_entry::Now().clockMs, startClock + static_cast<std::uint64_t>(face::Now() - start));
        if (const std::optional<std::uint64_t> own = face::NextOwnKey(); own && *own <= clockMs)
            clockMs = std::max(*own, key_entry::Now().clockMs);
        face::PassTo(clockMs);
        key_entry::SetClock(clockMs);
        key_entry::EnterPosted();
    }
}

// After ticks run again, the speaker is as the present has it: a tone the re-run gave again is
// not played twice, and one that now never happened stops.
void AfterRerun(bool wasRerunning) {
    if (!wasRerunning || Rerunning() || run.hz == run.playedHz) return;
    run.playedHz = run.hz;
    face::Play(run.hz, key_entry::Now().clockMs);
}

}  // namespace

void Reset(Timing timing) {
    key_entry::Reset();
    ResetTicks();
    run = Run{.timing = timing};
}

void MakeUpLateWait(std::uint32_t ms) {
    const double deadline = face::Now() - run.lateness + ms;
    face::SleepUntil(deadline, key_entry::Now().clockMs + ms);
    const double late = face::Now() - deadline;
    run.lateness = late < kMaxMadeUpMs ? late : 0;
}

void SetProcessorClass(std::optional<std::int16_t> cpuClass) {
    run.cpuClass = cpuClass;
}

}  // namespace moments

namespace host {

using moments::face::Call;

void WaitMilliseconds(std::uint32_t ms) {
    const std::uint64_t now = key_entry::Now().clockMs;
    if (!moments::Rerunning())
        moments::face::Pace(ms, now > UINT64_MAX - ms ? UINT64_MAX : now + ms);
    key_entry::AdvanceClock(ms);
    moments::AtCall(Call::Wait);
}

void WaitForKey(bool orBreak) {
    const bool wasRerunning = moments::Rerunning();
    moments::AtBlock();
    moments::AfterRerun(wasRerunning);
    moments::face::Show(Call::Block);
    moments::run.lateness = 0;
    moments::AtCall(Call::Block);
    if (moments::Ready(orBreak)) return;
    moments::face::Blocked();
    if (moments::face::InRoom()) {
        moments::BlockInRoom(orBreak);
    } else if (moments::run.timing == moments::Timing::ProgramClock) {
        moments::BlockOnProgramClock(orBreak);
    } else {
        const double start = moments::face::Now();
        const std::uint64_t startClock = key_entry::Now().clockMs;
        moments::BlockOnReplay(orBreak, start, startClock);
        moments::BlockForKeys(orBreak, start, startClock);
    }
    moments::face::Unblocked();
}

// The program polls only at the start of a match's tick and, on the text console, at the farewell.
void PollKeyboard() {
    if (pc::machine.video.mode == pc::VideoMode::Graphics) {
        const bool wasRerunning = moments::Rerunning();
        moments::AtTickPoll();
        moments::AfterRerun(wasRerunning);
    }
    if (!moments::Rerunning()) moments::face::Show(Call::Poll);
    moments::AtCall(Call::Poll);
}

void Speaker(int hz) {
    moments::run.hz = hz;
    if (moments::Rerunning()) return;
    moments::run.playedHz = hz;
    moments::face::Play(hz, key_entry::Now().clockMs);
}

std::uint32_t TimeOfDayHundredths() {
    return key_entry::TimeOfDayHundredths();
}

std::int16_t ProcessorClass() {
    return moments::run.cpuClass ? *moments::run.cpuClass : ClassifyProcessor();
}

}  // namespace host
