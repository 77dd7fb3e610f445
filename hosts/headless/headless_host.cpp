#include <cstdio>
#include <fstream>
#include <string>

#include "hosts/common/desktop_io.h"
#include "hosts/headless/headless.h"
#include "hosts/headless/shots.h"
#include "platform/devices/machine.h"
#include "platform/host.h"

namespace headless {

namespace {

struct Runner {
    Options options;
    Script script;
    std::size_t next = 0;  // the first script event not yet carried out
    std::uint64_t clock = 0;
    std::ofstream tones;
};

Runner runner;

void Carry(const ScriptEvent& event) {
    switch (event.kind) {
        case ScriptEvent::Kind::Key:
            pc::machine.keyboard.Push(event.key);
            break;
        case ScriptEvent::Kind::Break:
            pc::machine.keyboard.RaiseBreak();
            break;
        case ScriptEvent::Kind::Shot:
            if (!WriteShot(pc::machine.video, runner.options.outDir, event.shotName))
                std::fprintf(stderr, "headless: cannot write shot %s\n", event.shotName.c_str());
            break;
    }
}

// Carries out, in order, every script event timed at or before `until`.
void CarryUntil(std::uint64_t until) {
    while (runner.next < runner.script.events.size() &&
           runner.script.events[runner.next].timeMs <= until) {
        const ScriptEvent& event = runner.script.events[runner.next++];
        if (event.timeMs > runner.clock) runner.clock = event.timeMs;
        Carry(event);
    }
}

[[noreturn]] void Stop(int status) {
    WriteShot(pc::machine.video, runner.options.outDir, "final");
    throw ProgramEnded{status};
}

[[noreturn]] void StopAtTimeLimit() {
    CarryUntil(runner.options.maxMs);
    runner.clock = runner.options.maxMs;
    Stop(kStatusTimeLimit);
}

}  // namespace

void Start(const Options& options, Script script) {
    runner.options = options;
    runner.script = std::move(script);
    runner.next = 0;
    runner.clock = 0;
    runner.tones = std::ofstream{};
    if (options.writeTones) runner.tones.open(options.outDir + "/tones.log");
    pc::machine.keyboard.Clear();
    pc::machine.keyboard.ClearBreak();
}

std::uint64_t Now() {
    return runner.clock;
}

}  // namespace headless

namespace host {

using headless::runner;

void WaitMilliseconds(std::uint32_t ms) {
    const std::uint64_t until = runner.clock + ms;
    if (until > runner.options.maxMs) headless::StopAtTimeLimit();
    headless::CarryUntil(until);
    runner.clock = until;
}

void WaitForKey(bool orBreak) {
    auto ready = [orBreak] {
        return !pc::machine.keyboard.Empty() || (orBreak && pc::machine.keyboard.BreakPending());
    };
    headless::CarryUntil(runner.clock);
    while (!ready()) {
        if (runner.next == runner.script.events.size()) {
            std::fputs("headless: no more keys\n", stderr);
            headless::Stop(headless::kStatusNoMoreKeys);
        }
        const std::uint64_t next = runner.script.events[runner.next].timeMs;
        if (next > runner.options.maxMs) headless::StopAtTimeLimit();
        headless::CarryUntil(next);
    }
}

void PollKeyboard() {}

void Speaker(int hz) {
    if (!runner.tones.is_open()) return;
    if (hz > 0)
        runner.tones << runner.clock << " on " << hz << '\n';
    else
        runner.tones << runner.clock << " off\n";
    runner.tones.flush();
}

std::uint32_t TimeOfDayHundredths() {
    // The clock at program time 0, moved on by the program time since.
    constexpr std::uint64_t kDay = 24ull * 60 * 60 * 100;
    return static_cast<std::uint32_t>((runner.options.clockStartHundredths + runner.clock / 10) %
                                      kDay);
}

void WriteStdout(std::string_view bytes) {
    desktop::WriteToStdout(bytes);
}

std::optional<std::vector<std::uint8_t>> ReadFile(const std::string& name) {
    return desktop::ReadWholeFile(name);
}

void Exit(int code) {
    throw headless::ProgramEnded{code};
}

}  // namespace host
