// Processor identification: classifies the processor once at start-up for the menu's label.
// The processor is the platform's (host::ProcessorClass): this machine's, as ClassifyProcessor
// finds it, or the one a replay was recorded on, so that every host draws the same menu.
#pragma once

#include <atomic>
#include <cstdint>

// The processor class: 0 before the 80286, 1 to 4 for the 80186-style class, 80286, 80386 and
// 80486 or later, -1 when none of them matched. Written once, by IdentifyProcessor.
extern std::int16_t CpuClass;

void IdentifyProcessor();

// The class of the processor this runs on, by its instructions.
std::int16_t ClassifyProcessor();

#if defined(__x86_64__) && defined(__linux__)

// True when PUSH SP stores the decremented stack pointer, as processors before the 80286 do.
bool IsPre286PushSp();

// Runs a routine that executes one 3-byte instruction under the invalid-instruction trap; true when
// the instruction executed, false when it faulted (the trap then resumes after its 3 bytes).
using ProbeRoutine = void (*)();
bool ProbeInstruction(ProbeRoutine instruction);

bool Probe486();  // XADD
bool Probe386();  // MOV from CR0
bool Probe286();  // SMSW
bool Probe186();  // SHL by an immediate count

// Cleared by the trap when the probe instruction faults; read by the probe after the trap is gone.
extern std::atomic<bool> probeOk;

#endif
