// The sync test: at every tick of a match the program's state is saved; N ticks later the state
// reached is hashed, the state of N ticks before is loaded, those ticks run again (no pictures,
// no waits, no sound, nothing recorded), and the state they reach must hash the same. Anything a
// tick reads that the save forgets shows as a difference. The last N ticks of a match are run
// once only: after them the program leaves the tick loop, where no state can be loaded.
#pragma once

#include <cstdint>

namespace moments::sync_test {

// What the host itself keeps that decides the keys (the headless runner's place in its script).
struct HostPlace {
    std::uint64_t (*save)() = nullptr;
    void (*load)(std::uint64_t place) = nullptr;
};

// Starts the test for this run, re-running `ticks` ticks (at least 1) at every tick. `failed` is
// called (it must not return: it ends the run) when a re-run reached another state, after a line on
// stderr.
void Start(std::uint32_t ticks, HostPlace host, void (*failed)());

// How many ticks have been checked so far.
std::uint64_t Checked();

}  // namespace moments::sync_test
