// The program's state at the start of a match's tick, saved and loaded as one: a client that has
// shown a tick can go back to it and run forward again, and the sync test checks that nothing
// the save forgets changes what a tick does.
//
// The start of a tick is the program's keyboard poll while the graphics surface shows (its only
// other poll, the farewell's, is on the text console), taken at the top of host::PollKeyboard,
// before the call's moment begins. Every such poll has the same call stack: the main loop, the
// match's tick loop, the tick's keyboard read, the console's key test, the poll, none of them
// holding a local value across it. So a tick's state is all program-wide, and loading a saved
// tick at any later tick's poll puts the program exactly where it was (docs/architecture.md).
#pragma once

#include <cstdint>
#include <vector>

#include "game/state.h"
#include "keyentry/key_entry.h"
#include "platform/devices/machine.h"
#include "recording/player.h"
#include "seats/seating.h"

namespace moments {

// The program's own variables (game/state.h) and the processor class its probe found.
struct ProgramVariables {
    std::int16_t tickDelay = 0;
    char lastKey = 0;
    std::int16_t playerCount = 0;
    std::array<Cycle, 4> cycles{};
    std::int16_t aliveCount = 0;
    std::int16_t periodLeft = 0;
    std::array<std::int16_t, 3> hudBar{};
    std::int16_t pixelUnderHead = 0;
    std::int16_t cpuClass = 0;
};

struct State {
    pc::Machine machine;              // video memory and the keyboard buffer
    ProgramVariables program;         // what the game keeps from tick to tick
    std::vector<std::byte> services;  // the console's and the graphics kernel's settings
    key_entry::Place place;           // the call, the clock, the drivers' last call
    recording::PlayerPlace played;    // how far a replay has entered its entries
    seats::SeatsState seats;          // the computer players' memory
    std::uint64_t tick = 0;           // the tick of the match that starts here, from 1
};

// Saves the state now into `state`, reusing its storage.
void Save(State& state);
// Puts the program back into `state`: only at the start of a match's tick (a TickStart hook).
void Load(const State& state);
// Puts the program back into `state` with nothing of it on the stack, for the host to call into
// the program at its match's tick loop (ResumeProgramInMatch), whose poll begins that tick again.
void LoadToResume(const State& state);
// A hash of everything in `state`: two states that hash alike run alike.
std::uint64_t Hash(const State& state);

// Called at the start of every tick of a match with the tick's number, from 1, and with 0 at a
// block for a key (the match is over, or none runs). It may Save and Load. Nothing: no hook.
using TickStart = void (*)(std::uint64_t tick);
void SetTickStart(TickStart hook);

// While re-running ticks already run (after a Load), the driver shows no pictures, lets no real
// time pass, plays no sound, and the recorder hears nothing: they were all given the first time.
void BeginRerun();
void EndRerun();
bool Rerunning();
// The tick of the match that runs, from 1; 0 between matches (at a block for a key).
std::uint64_t CurrentTick();

// For the driver (calls.cpp): a tick's poll begins; a block for a key begins; a new run.
void AtTickPoll();
void AtBlock();
void ResetTicks();

}  // namespace moments
