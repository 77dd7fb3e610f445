/*
 * Gives times as plain milliseconds counted on the same steady clock that the precise wait uses,
 * so a deadline worked out from NowMs can go straight to SleepUntilMs. The time of day is
 * separate: it comes from the system clock, which can be set while the program runs.
 */
#include "hosts/common/real_time.h"

#include <chrono>
#include <ctime>

#include "hosts/common/precise_wait.h"

namespace real_time {

using Ms = std::chrono::duration<double, std::milli>;

double NowMs() {
    return Ms(precise_wait::Clock::now().time_since_epoch()).count();
}

void SleepUntilMs(double ms) {
    precise_wait::WaitUntil(precise_wait::Clock::time_point(
        std::chrono::duration_cast<precise_wait::Clock::duration>(Ms(ms))));
}

std::uint32_t LocalTimeOfDay() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    const auto hundredths =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000 / 10;
    // One reading of the clock gives both parts, so the hundredths belong to the same second:
    // 01:02:03.45 gives (62 * 60 + 3) * 100 + 45 = 372345.
    return static_cast<std::uint32_t>(
        ((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 100 + hundredths);
}

}  // namespace real_time
