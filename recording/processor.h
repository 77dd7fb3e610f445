// The processor class a recording carries. The program classifies the processor as it starts and
// the menu shows the class; a replay, from a file or the network, shows the recorded class
// instead, so that every host draws the same menu. The host pins the recorded class, and the
// replay sets it at the first host call: after the program's own probe, before any picture.
#pragma once

#include <cstdint>
#include <optional>

namespace recording {

// What this machine's processor is, as the program will find it: for a new recording's header.
std::int16_t ProbeProcessorClass();

// The class a replay shows (nothing: the program's own probe stands).
void PinProcessorClass(std::optional<std::int16_t> cpuClass);
// Called by the key sources at every host call: sets the pinned class once.
void ApplyPinnedProcessorClass();

}  // namespace recording
