// When the browser host lets the page run. The program's waits run to a deadline: a wait shorter
// than a display frame is owed and paid at a later one, so that a delay of 1 still gives 1,000
// ticks a second on average, and the program wakes at most about once a frame (waking more often
// would show nothing sooner; each wake costs the page a timer and a suspension). A program that
// computes without waiting still lets the page run every 16 ms, so that it stays alive.
#pragma once

#include <cstdint>

namespace browser {

struct Pacing {
    static constexpr double kShortestSleepMs = 16;  // about a display frame
    static constexpr double kLongestRunMs = 16;     // computing without letting the page run
    static constexpr double kMostBehindMs = 100;    // later than this, the lost time is let go

    double deadline = 0;    // when the program's waits so far should have passed
    double lastResume = 0;  // when the program last got the page's thread back

    void Start(double now);
    // The program waits `ms` at `now`: how long to sleep now, 0 when it is owed.
    double Wait(std::uint32_t ms, double now);
    // Whether the program has computed long enough that the page must run now.
    bool MustYield(double now) const;
    // In a room the jitter buffer says when each wait ends. When the last one ended: its
    // deadline, or about a frame ago for a page far behind, which then catches up by the jitter
    // buffer's measure, not in one burst.
    double LastWaitEnd(double now) const;
    // A wait that ends at `due`: how long to sleep now, 0 when it is owed.
    double WaitUntil(double due, double now);
    // The program got the thread back at `now` after a sleep.
    void Resumed(double now);
    // ...after blocking for a key: that time was the player's, not owed to the waits.
    void Blocked(double now);
};

inline Pacing pacing;

}  // namespace browser
