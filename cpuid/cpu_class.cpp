#include "cpuid/cpuid.h"

std::int16_t CpuClass = 0;

#if defined(__x86_64__) && defined(__linux__)

// Newest generation first: the first instruction that executes fixes the class.
void IdentifyProcessor() {
    if (IsPre286PushSp()) {
        CpuClass = 0;
    } else if (Probe486()) {
        CpuClass = 4;
    } else if (Probe386()) {
        CpuClass = 3;
    } else if (Probe286()) {
        CpuClass = 2;
    } else if (Probe186()) {
        CpuClass = 1;
    } else {
        CpuClass = -1;
    }
}

#else

// This target cannot execute x86 instructions, so it belongs to none of the classes.
void IdentifyProcessor() {
    CpuClass = -1;
}

#endif
