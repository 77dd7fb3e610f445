// The host-call driver: where the program's moments are driven. Every host's waits, blocks for a
// key and polls (host::WaitMilliseconds, host::WaitForKey, host::PollKeyboard, defined here) go
// through one ordered sequence: the host paces the call, the call's moment begins
// (key_entry::BeginCall), the host brings its own keys, the keys due enter (key_entry::EnterPosted:
// posted ones, a replay's or a room's), a replay's cut is looked at, and the seat drivers run
// (key_entry::Drive). A block for a key then lets the clock run by one of three strategies: a
// room's live stream, a replay's recorded clocks, or real time while keys from outside are awaited
// (on the headless runner, the program clock alone jumps to the next key). What differs from host
// to host is the face (face.h); the session's start is session.h.
#pragma once

#include <cstdint>
#include <optional>

namespace moments {

// How a host's time passes: with real time (the window, the page, a room's program), or on the
// program clock alone (the headless runner: waits take no time, a block jumps to the next key).
enum class Timing : std::uint8_t { RealTime, ProgramClock };

// Starts a new run (after it, key_entry::Reset's state): call 0 comes next, nothing is late, and
// the processor class is this machine's until a session says otherwise.
void Reset(Timing timing);

// For a host's face::Pace: lets `ms` of real time pass, so that real time keeps step with the
// program clock. A wait that came back late (the machine stalled) is made up by the next one,
// within reason; a block for a key forgets it.
void MakeUpLateWait(std::uint32_t ms);

// The processor class the program's probe finds (host::ProcessorClass): a replay's recorded one,
// or nothing for this machine's own (cpuid's ClassifyProcessor).
void SetProcessorClass(std::optional<std::int16_t> cpuClass);

}  // namespace moments
