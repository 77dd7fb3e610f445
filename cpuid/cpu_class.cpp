/*
 * Caches the host's processor class in a global.
 */
#include "cpuid/cpuid.h"

#include "platform/host.h"

// Until IdentifyProcessor runs, 0 reads as pre-80286.
std::int16_t CpuClass = 0;

void IdentifyProcessor() {
    CpuClass = host::ProcessorClass();
}
