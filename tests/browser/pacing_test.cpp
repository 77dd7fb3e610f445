// The browser host's waits on a simulated page whose timers fire late and never sooner than 4 ms.
#include <gtest/gtest.h>

#include <algorithm>

#include "hosts/browser/pacing.h"

namespace {

using browser::Pacing;

struct Page {
    static constexpr double kTimerClampMs = 4;  // what browsers clamp short timers to
    double now = 1000;
    double timerLateMs = 0.7;  // how late a timer fires
    double tickWorkMs = 0.02;  // the program's computing between two waits
    int sleeps = 0;

    void Sleep(double ms) {
        now += std::max(ms, kTimerClampMs) + timerLateMs;
        ++sleeps;
    }
};

// The program's waits as the browser host makes them; returns the page time they took.
double RunWaits(Pacing& pacing, Page& page, int count, std::uint32_t ms) {
    const double start = page.now;
    for (int i = 0; i < count; ++i) {
        page.now += page.tickWorkMs;
        const double sleep = pacing.Wait(ms, page.now);
        if (sleep > 0 || pacing.MustYield(page.now)) {
            page.Sleep(sleep);
            pacing.Resumed(page.now);
        }
    }
    return page.now - start;
}

TEST(BrowserPacing, TicksKeepTheirRateDespiteTimerClamping) {
    for (const std::uint32_t delay : {1u, 2u, 3u, 10u, 20u}) {
        SCOPED_TRACE(delay);
        Pacing pacing;
        Page page;
        pacing.Start(page.now);
        const int ticks = 20000 / static_cast<int>(delay);
        const double took = RunWaits(pacing, page, ticks, delay);
        EXPECT_NEAR(took / (ticks * delay), 1.0, 0.002);
        // Short waits are owed, not slept one by one.
        if (delay < Pacing::kShortestSleepMs) {
            EXPECT_LE(page.sleeps, ticks / 2);
        }
    }
}

TEST(BrowserPacing, LostTimeIsLetGoNotRushed) {
    Pacing pacing;
    Page page;
    pacing.Start(page.now);
    RunWaits(pacing, page, 100, 1);
    page.now += 5000;  // the tab was hidden
    const int before = page.sleeps;
    // At most the allowed lag is caught up without sleeping, then the waits sleep again.
    RunWaits(pacing, page, static_cast<int>(Pacing::kMostBehindMs) + 50, 1);
    EXPECT_GT(page.sleeps, before);

    // Time blocked for a key is the player's: the next waits are not owed anything, and sleep
    // all of their time.
    page.now += 3000;
    pacing.Blocked(page.now);
    const double first = pacing.Wait(10, page.now);
    EXPECT_DOUBLE_EQ(first + pacing.Wait(10, page.now), 20.0);
}

TEST(BrowserPacing, ComputingWithoutWaitsLetsThePageRun) {
    Pacing pacing;
    pacing.Start(0);
    EXPECT_FALSE(pacing.MustYield(Pacing::kLongestRunMs - 1));
    EXPECT_TRUE(pacing.MustYield(Pacing::kLongestRunMs));
    pacing.Resumed(40);
    EXPECT_FALSE(pacing.MustYield(41));
}

}  // namespace
