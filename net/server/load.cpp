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

// The calling thread's: each io thread measures itself.
std::chrono::nanoseconds ThreadCpu() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

struct Window {
    std::array<Clock::duration, kWindow> lateness{};
    std::array<Clock::time_point, kWindow> wall{};
    std::array<std::chrono::nanoseconds, kWindow> cpu{};
    std::size_t next = 0;
    Clock::time_point due;
};

void Wait(ServerState& state, IoThread& thread, const std::shared_ptr<Window>& window) {
    window->due += kPeriod;
    thread.loadTimer.expires_at(window->due);
    thread.loadTimer.async_wait([&state, &thread, window](boost::system::error_code error) {
        if (error || state.stopping) return;
        Window& w = *window;
        const Clock::time_point now = Clock::now();
        const std::size_t oldest = (w.next + 1) % kWindow;  // after this sample is written
        w.lateness[w.next] = now - w.due;
        w.wall[w.next] = now;
        w.cpu[w.next] = ThreadCpu();
        w.next = oldest;
        // The window's median: a stall or two (a room's process started, the machine busy with
        // something else for a moment) is no load.
        auto sorted = w.lateness;
        std::nth_element(sorted.begin(), sorted.begin() + kWindow / 2, sorted.end());
        thread.lagMicros = static_cast<int>(
            std::chrono::duration_cast<std::chrono::microseconds>(sorted[kWindow / 2]).count());
        const std::size_t newest = (oldest + kWindow - 1) % kWindow;
        if (w.wall[oldest] != Clock::time_point{}) {
            const double wall =
                std::chrono::duration<double>(w.wall[newest] - w.wall[oldest]).count();
            const double cpu = std::chrono::duration<double>(w.cpu[newest] - w.cpu[oldest]).count();
            if (wall > 0) thread.busyPercent = static_cast<int>(100 * cpu / wall);
        }
        // After a long stall the next due time is from now, not a burst of catching up.
        if (now - w.due > kPeriod) w.due = now;
        Wait(state, thread, window);
    });
}

}  // namespace

void StartLoadMonitor(ServerState& state) {
    for (const auto& thread : state.io) {
        auto window = std::make_shared<Window>();
        window->due = Clock::now();
        // On the thread itself, whose CPU time it reads.
        boost::asio::post(thread->context,
                          [&state, &thread = *thread, window] { Wait(state, thread, window); });
    }
}

std::string Overloaded(const ServerState& state, std::size_t thread) {
    const IoThread& on = *state.io[thread];
    const int busy = on.busyPercent;
    if (busy > state.options.maxLoadPercent)
        return "the server is busy (" + std::to_string(busy) +
               " % of its thread's time); try again in a while";
    const int lag = on.lagMicros;
    if (std::chrono::microseconds(lag) > state.options.maxLag)
        return "the server is busy (its streams run " + std::to_string(lag / 1000) +
               " ms late); try again in a while";
    return {};
}

}  // namespace net::server
