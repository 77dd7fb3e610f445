/*
 * Holds at most one pinned processor class, which overwrites the global CpuClass once, at the
 * first apply after a pin.
 */
#include "recording/processor.h"

#include "cpuid/cpuid.h"

namespace recording {

namespace {

std::optional<std::int16_t> pinned;

}  // namespace

std::int16_t ProbeProcessorClass() {
    IdentifyProcessor();
    return CpuClass;
}

void PinProcessorClass(std::optional<std::int16_t> cpuClass) {
    pinned = cpuClass;
}

void ApplyPinnedProcessorClass() {
    if (!pinned) return;
    CpuClass = *pinned;
    pinned.reset();
}

}  // namespace recording
