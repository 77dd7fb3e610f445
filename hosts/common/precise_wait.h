// Waiting to a deadline precisely without burning a core: sleep until just short of it, then spin
// the last stretch. The sleep's lead is learned from how late the system's sleeps come back.
#pragma once

#include <chrono>

namespace precise_wait {

using Clock = std::chrono::steady_clock;

// Returns at `deadline` or within microseconds after it; sleeps for most of the wait.
void WaitUntil(Clock::time_point deadline);

// Returns at `deadline` by spinning all the way; the reference the precise wait is measured
// against, and its last stretch.
void SpinUntil(Clock::time_point deadline);

}  // namespace precise_wait
