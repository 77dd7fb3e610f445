// The face a host turns to the host-call driver: what differs from host to host at the program's
// waits, blocks for a key and polls. Each host defines these functions once; the driver
// (moments.h) calls them directly, never through a pointer, so that the page's program can
// suspend inside them (ASYNCIFY unwinds only through direct calls) where the window's program
// thread blocks.
#pragma once

#include <cstdint>
#include <optional>

#include "keyentry/key_entry.h"

namespace moments::face {

enum class Call : std::uint8_t { Wait, Block, Poll };

// --- Real time.

// Milliseconds on the host's steady clock (the headless runner, which has none, gives 0).
double Now();
// Lets real time pass until `realMs` on that clock: the window's thread sleeps, the page's
// program suspends. The program clock will then read `clockMs`.
void SleepUntil(double realMs, std::uint64_t clockMs);

// --- Each call, in the order the driver makes them.

// Before a wait of `ms` that ends at program clock `untilMs`: shows the picture and lets the time
// pass as the host paces its waits (MakeUpLateWait, the page's pacing, a room's jitter buffer, or
// nothing but frames for the headless runner).
void Pace(std::uint32_t ms, std::uint64_t untilMs);
// Before a block for a key or a poll: the picture, a look at signals.
void Show(Call call);
// At the call's moment, before its entries enter: what the host itself brings (the headless
// runner's script, a room's keys from the server, posted with key_entry::Post or entered).
void AtMoment(Call call, const key_entry::Moment& moment);
// The block for a key did not end at once, and does once a key has entered.
void Blocked();
void Unblocked();

// --- Blocked in real time, with no room and nothing recorded to come.

// Waits a while (or suspends) for keys from outside; the driver then moves the clock with real
// time and enters what was posted.
void AwaitKeys();

// --- In a room: the program is the live replay of the room's stream.

bool InRoom();
// Blocked at `now`: waits until the stream says how far the clock goes (an entry's clock, or the
// room's as it runs), and gives it; ends the program when the stream stops.
std::uint64_t RoomStep(const key_entry::Moment& now);
// Around the entries of a moment: before them, until the stream has covered it; after them, the
// program goes no further when its picture went apart from the room's.
void RoomCovered(const key_entry::Moment& now);
void RoomChecked();

// --- Blocked, on the program clock alone (the headless runner) or in real time (a room).

// The clock of the next key the host brings itself (the runner's script; a room's keys stamped
// for a clock of this call), if any. The window and the page bring none.
std::optional<std::uint64_t> NextOwnKey();
// Blocked, the program clock passes to `clockMs`: the host carries out what comes up to it.
void PassTo(std::uint64_t clockMs);

// No key can come any more: a replay reached its recording's cut (`cut`), or nothing is left to
// enter. The program goes no further (the window and the page keep the picture).
[[noreturn]] void NoMoreKeys(bool cut);

// The speaker changes to `hz` (0: off) at program clock `clockMs`.
void Play(int hz, std::uint64_t clockMs);

}  // namespace moments::face
