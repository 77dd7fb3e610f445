// A desktop's real time, as the host-call driver's face gives it: milliseconds on the steady clock
// and a precise sleep to one of them, and the local time of day a new session starts at.
#pragma once

#include <cstdint>

namespace real_time {

double NowMs();
void SleepUntilMs(double ms);

// The local time of day now, in hundredths of a second since midnight.
std::uint32_t LocalTimeOfDay();

}  // namespace real_time
