// How late the precise wait returns and what it costs, beside a wait that spins all the way.
//
// Each benchmark reports, per wait length: overshoot_med_us and overshoot_p99_us (how far past
// the deadline the wait returned) and cpu_us (processor time per wait). The precise wait also
// reports cpu_pct_of_spin, its processor time as a share of the spinning wait's for the same
// length, measured earlier in the same run.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <vector>

#include "hosts/common/precise_wait.h"

namespace {

using precise_wait::Clock;
using Microseconds = std::chrono::duration<double, std::micro>;

std::map<int, double> spinCpuUs;  // per wait length in ms

double ThreadCpuUs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

double Quantile(std::vector<double> values, double q) {
    auto at =
        values.begin() + static_cast<std::ptrdiff_t>(q * static_cast<double>(values.size() - 1));
    std::nth_element(values.begin(), at, values.end());
    return *at;
}

template <void (*Wait)(Clock::time_point)>
void MeasureWait(benchmark::State& state, bool isSpin) {
    const int ms = static_cast<int>(state.range(0));
    const auto length = std::chrono::milliseconds(ms);
    // Let the precise wait settle its sleep lead before measuring.
    for (int i = 0; i < 20; ++i)
        Wait(Clock::now() + length);

    std::vector<double> overshootUs;
    double cpuUs = 0;
    for (auto _ : state) {
        const double cpuStart = ThreadCpuUs();
        const auto start = Clock::now();
        const auto deadline = start + length;
        Wait(deadline);
        const auto end = Clock::now();
        cpuUs += ThreadCpuUs() - cpuStart;
        overshootUs.push_back(Microseconds(end - deadline).count());
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    const double waits = static_cast<double>(overshootUs.size());
    state.counters["overshoot_med_us"] = Quantile(overshootUs, 0.5);
    state.counters["overshoot_p99_us"] = Quantile(overshootUs, 0.99);
    state.counters["cpu_us"] = cpuUs / waits;
    if (isSpin) {
        spinCpuUs[ms] = cpuUs / waits;
    } else if (auto spin = spinCpuUs.find(ms); spin != spinCpuUs.end()) {
        state.counters["cpu_pct_of_spin"] = 100.0 * (cpuUs / waits) / spin->second;
    }
}

void BM_SpinWait(benchmark::State& state) {
    MeasureWait<precise_wait::SpinUntil>(state, true);
}
void BM_PreciseWait(benchmark::State& state) {
    MeasureWait<precise_wait::WaitUntil>(state, false);
}

// Spinning first, so the precise wait can be set against it.
BENCHMARK(BM_SpinWait)
    ->Arg(1)
    ->Arg(5)
    ->Arg(10)
    ->Arg(16)
    ->Iterations(100)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreciseWait)
    ->Arg(1)
    ->Arg(5)
    ->Arg(10)
    ->Arg(16)
    ->Iterations(600)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
