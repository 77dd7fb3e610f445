#include "hosts/common/precise_wait.h"

#include <sys/prctl.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>

namespace precise_wait {
namespace {

using std::chrono::nanoseconds;

// The sleep ends this long before the deadline. It rises at once to cover a late wake-up and
// creeps back down while wake-ups are punctual, so a burst of latency costs a little spinning
// rather than a late return. The lead is capped: on a busy machine wake-ups can come milliseconds
// late, and spinning that long every game tick would cost a good part of a core for a precision
// nobody sees (the window makes a late wait up in the next one).
constexpr std::int64_t kMinLeadNs = 20'000;
constexpr std::int64_t kMaxLeadNs = 50'000;
constexpr std::int64_t kGuardNs = 30'000;  // spare time above the latest observed lateness
constexpr int kDecayShift = 5;             // each punctual sleep closes 1/32 of the gap
std::atomic<std::int64_t> leadNs{kMaxLeadNs};

// The kernel may defer a sleeper's wake-up by its timer slack (50 us by default) to batch
// wake-ups; a thread that waits this way wants it as small as it can get.
void TightenTimerSlack() {
    thread_local bool done = false;
    if (done) return;
    done = true;
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

void SleepUntil(Clock::time_point when) {
    // steady_clock is CLOCK_MONOTONIC on Linux.
    auto sinceEpoch = std::chrono::duration_cast<nanoseconds>(when.time_since_epoch()).count();
    timespec ts{static_cast<time_t>(sinceEpoch / 1'000'000'000),
                static_cast<long>(sinceEpoch % 1'000'000'000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

void LearnFromLateness(std::int64_t lateNs) {
    std::int64_t lead = leadNs.load(std::memory_order_relaxed);
    std::int64_t wanted = std::clamp(lateNs + kGuardNs, kMinLeadNs, kMaxLeadNs);
    if (wanted > lead) {
        lead = wanted;
    } else {
        lead -= (lead - wanted) >> kDecayShift;
    }
    leadNs.store(lead, std::memory_order_relaxed);
}

}  // namespace

void SpinUntil(Clock::time_point deadline) {
    while (Clock::now() < deadline)
        CpuRelax();
}

void WaitUntil(Clock::time_point deadline) {
    TightenTimerSlack();
    auto wakeAt = deadline - nanoseconds(leadNs.load(std::memory_order_relaxed));
    if (Clock::now() < wakeAt) {
        SleepUntil(wakeAt);
        LearnFromLateness(std::chrono::duration_cast<nanoseconds>(Clock::now() - wakeAt).count());
    }
    SpinUntil(deadline);
}

}  // namespace precise_wait
