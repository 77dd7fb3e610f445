// When a key enters the keyboard buffer: the one rule every host follows.
//
// Keys and Ctrl-Break reach the simulated keyboard only at the moments the program can notice
// them: its waits, its blocks for a key and its keyboard polls, that is, inside the host calls
// host::WaitMilliseconds, host::WaitForKey and host::PollKeyboard. Those calls are numbered from 0
// in the order the program makes them, and each has the program clock beside it. The clock starts
// at 0 and moves only by the program's waits (exactly the milliseconds asked for) and by the time
// the program spends blocked for a key. Between two host calls the program sees a buffer that
// nothing else touches, so the list of (call, clock, entry) triples replays a session exactly.
//
// The host-call driver (moments/), at every one of those calls: BeginCall (for a wait, after
// AdvanceClock: a wait's moment carries the clock at its end), then EnterPosted, then Drive; while
// blocked for a key it moves the clock with SetClock and enters what arrives with EnterPosted.
// Everything here but Post and Press runs on the program's thread.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/devices/keyboard.h"

namespace key_entry {

// A point of the program's run at which keys may enter the buffer.
struct Moment {
    std::uint64_t clockMs = 0;  // the program clock
    std::uint64_t call = 0;     // the host call's number, from 0
    bool operator==(const Moment&) const = default;
};

// Who pressed a key.
enum class Origin : std::uint8_t { Keyboard, Pad, Bot, Script };

struct Entry {
    bool ctrlBreak = false;  // Ctrl-Break raises its flag and puts nothing in the buffer
    pc::BiosKey key{};
    Origin origin = Origin::Keyboard;
    int seat = 0;  // the cycle, 1 to 4, that a pad or a bot drives; 0 otherwise
    bool operator==(const Entry&) const = default;
};

// Starts a new run: call 0 comes next, the clock at 0, the start time of day 0, nothing posted,
// no hooks.
void Reset();

// --- Moments, for the hosts.

// Numbers the host call now starting; returns its moment.
Moment BeginCall();
// The current moment: the last call begun (call 0 before any) and the clock now.
Moment Now();
// The program waited `ms` milliseconds.
void AdvanceClock(std::uint64_t ms);
// The program has been blocked for a key until `clockMs` (never moves the clock back).
void SetClock(std::uint64_t clockMs);

// --- Entries.

// Puts `entry` in the buffer now (or raises Ctrl-Break) and tells the observer; false when the
// buffer was full and the key was dropped, as a PC drops it (the observer hears only what entered).
bool Enter(const Entry& entry);

// Any thread: an entry from outside (a key event, a pad) to enter at the next moment.
void Post(const Entry& entry);
// Any thread: a key pressed on this machine, by any device (keyboard, pad, touch, a script): the
// one way every host's devices press. Posted, or in a room handed to the room (SetPressOutlet),
// which enters it for everyone through its stream.
void Press(const Entry& entry);
using PressOutlet = void (*)(const Entry& entry);
// In a room: where Press hands keys (called on the devices' threads); nullptr: Post. Reset clears
// it.
void SetPressOutlet(PressOutlet outlet);
// Enters, in the order posted, everything posted so far; while a replay plays (SetSource), drops
// what was posted and enters instead the recorded entries due now.
void EnterPosted();
// Blocks until something has been posted since the last EnterPosted, or `timeoutMs` passed;
// true when something was. For hosts with threads; the browser's single thread never blocks here.
bool WaitForPosted(std::uint32_t timeoutMs);

// --- Hooks.

// The seat drivers (computer players): called by Drive at most once per host call, after the
// entries from outside, so that they may Enter keys of their own at this moment.
using Driver = void (*)(const Moment& moment);
void SetDriver(Driver driver);
void Drive();

// The recorder: hears every entry that entered the buffer, with its moment.
using Observer = void (*)(const Moment& moment, const Entry& entry);
void SetObserver(Observer observer);

// A replay: entries recorded with their moments, entered in place of everything from outside.
// While a source is set, EnterPosted enters its due entries instead of the posted ones and Drive
// runs no drivers (the bots' keys are in the recording). A host blocked for a key asks
// NextRecordedClock when the next recorded entry of the current call is due, lets the clock run
// to it (SetClock) and calls EnterPosted.
struct Source {
    void (*enterDue)(const Moment& moment) = nullptr;
    std::optional<std::uint64_t> (*nextClockInCall)(std::uint64_t call) = nullptr;
};
void SetSource(const Source& source);
bool Replaying();
// The clock of the next recorded entry if it belongs to the current call; nothing otherwise (and
// when nothing is replayed).
std::optional<std::uint64_t> NextRecordedClock();

// --- The time of day the program sees.

// The time of day at program time 0, in hundredths of a second since midnight.
void SetStartTimeOfDay(std::uint32_t hundredths);
std::uint32_t StartTimeOfDay();
// The start time moved on by the program clock: what host::TimeOfDayHundredths gives, on every
// host, so that the menu's random title follows from the recorded start.
std::uint32_t TimeOfDayHundredths();

}  // namespace key_entry
