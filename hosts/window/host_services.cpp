// The host functions as the window provides them, called on the game thread.

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "hosts/common/desktop_io.h"
#include "hosts/common/precise_wait.h"
#include "hosts/window/host_state.h"
#include "hosts/window/shared_frame.h"
#include "platform/devices/machine.h"
#include "platform/host.h"

namespace host {

void WaitMilliseconds(std::uint32_t ms) {
    if (ms == 0) {
        window::PublishFrame(false);
        return;
    }
    window::PublishFrame(true);
    precise_wait::WaitFor(std::chrono::milliseconds(ms));
}

void WaitForKey(bool orBreak) {
    window::PublishFrame(true);
    pc::machine.keyboard.WaitReady(orBreak);
}

void PollKeyboard() {
    window::PublishFrame(false);
}

void Speaker(int hz) {
    window::state.speakerHz.store(hz > 0 ? hz : 0);
}

std::uint32_t TimeOfDayHundredths() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    const auto hundredths =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000 / 10;
    return static_cast<std::uint32_t>(
        (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) * 100 + hundredths);
}

void WriteStdout(std::string_view bytes) {
    desktop::WriteToStdout(bytes);
}

std::optional<std::vector<std::uint8_t>> ReadFile(const std::string& name) {
    return desktop::ReadWholeFile(name);
}

void Exit(int code) {
    if (std::this_thread::get_id() == window::state.gameThread) throw window::ProgramExit{code};
    // Not expected off the game thread; end without unwinding someone else's stack.
    std::_Exit(code);
}

}  // namespace host
