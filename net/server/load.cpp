#include "net/server/load.h"

#include <time.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>

namespace net::server {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kPeriod = std::chrono::milliseconds(100);
constexpr std::size_t kWindow = 10;  // samples: one second

std::chrono::nanoseconds ProcessCpu() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

struct Window {
    unsigned threads = 1;
    std::array<Clock::duration, kWindow> lateness{};
    std::array<Clock::time_point, kWindow> wall{};
    std::array<std::chrono::nanoseconds, kWindow> cpu{};
    std::size_t next = 0;
    Clock::time_point due;
};

void Wait(ServerState& state, const std::shared_ptr<Window>& window) {
    window->due += kPeriod;
    state.loadTimer.expires_at(window->due);
    state.loadTimer.async_wait([&state, window](boost::system::error_code error) {
        if (error || state.stopping) return;
        Window& w = *window;
        const Clock::time_point now = Clock::now();
        const std::size_t oldest = (w.next + 1) % kWindow;  // after this sample is written
        w.lateness[w.next] = now - w.due;
        w.wall[w.next] = now;
        w.cpu[w.next] = ProcessCpu();
        w.next = oldest;
        // The window's median: a stall or two (a room's process started, the machine busy with
        // something else for a moment) is no load.
        auto sorted = w.lateness;
        std::nth_element(sorted.begin(), sorted.begin() + kWindow / 2, sorted.end());
        state.lagMicros = static_cast<int>(
            std::chrono::duration_cast<std::chrono::microseconds>(sorted[kWindow / 2]).count());
        const std::size_t newest = (oldest + kWindow - 1) % kWindow;
        if (w.wall[oldest] != Clock::time_point{}) {
            const double wall =
                std::chrono::duration<double>(w.wall[newest] - w.wall[oldest]).count();
            const double cpu = std::chrono::duration<double>(w.cpu[newest] - w.cpu[oldest]).count();
            if (wall > 0) state.busyPercent = static_cast<int>(100 * cpu / (wall * w.threads));
        }
        // After a long stall the next due time is from now, not a burst of catching up.
        if (now - w.due > kPeriod) w.due = now;
        Wait(state, window);
    });
}

}  // namespace

void StartLoadMonitor(ServerState& state, unsigned threads) {
    auto window = std::make_shared<Window>();
    window->threads = std::max(1U, threads);
    window->due = Clock::now();
    Wait(state, window);
}

std::string Overloaded(const ServerState& state) {
    const int busy = state.busyPercent;
    if (busy > state.options.maxLoadPercent)
        return "the server is busy (" + std::to_string(busy) +
               " % of its threads' time); try again in a while";
    const int lag = state.lagMicros;
    if (std::chrono::microseconds(lag) > state.options.maxLag)
        return "the server is busy (its streams run " + std::to_string(lag / 1000) +
               " ms late); try again in a while";
    return {};
}

}  // namespace net::server
