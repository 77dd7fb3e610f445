#include "hosts/browser/pacing.h"

#include <algorithm>

namespace browser {

void Pacing::Start(double now) {
    deadline = now;
    lastResume = now;
}

double Pacing::Wait(std::uint32_t ms, double now) {
    // Far behind (a hidden tab, a stalled machine): start afresh rather than rush to catch up.
    if (deadline < now - kMostBehindMs) deadline = now;
    deadline += ms;
    const double ahead = deadline - now;
    return ahead >= kShortestSleepMs ? ahead : 0;
}

double Pacing::LastWaitEnd(double now) const {
    return std::max(deadline, now - kShortestSleepMs);
}

double Pacing::WaitUntil(double due, double now) {
    deadline = due;
    const double ahead = deadline - now;
    return ahead >= kShortestSleepMs ? ahead : 0;
}

bool Pacing::MustYield(double now) const {
    return now - lastResume >= kLongestRunMs;
}

void Pacing::Resumed(double now) {
    lastResume = now;
}

void Pacing::Blocked(double now) {
    lastResume = now;
    if (deadline < now) deadline = now;
}

}  // namespace browser
