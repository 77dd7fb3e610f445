#include "cpuid/cpuid.h"

#if defined(__x86_64__) && defined(__linux__)

// Newest generation first: the first instruction that executes fixes the class.
std::int16_t ClassifyProcessor() {
    if (IsPre286PushSp()) return 0;
    if (Probe486()) return 4;
    if (Probe386()) return 3;
    if (Probe286()) return 2;
    if (Probe186()) return 1;
    return -1;
}

#else

// This target cannot execute x86 instructions, so it belongs to none of the classes.
std::int16_t ClassifyProcessor() {
    return -1;
}

#endif
