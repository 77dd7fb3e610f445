// Gamepads as seats: which pad drives which cycle, and what keys its buttons and sticks press.
// Host-independent: a host hands in what its controllers did and posts the entries that come out.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "keyentry/key_entry.h"
#include "seats/seat_options.h"

namespace seats {

enum class PadButton : std::uint8_t { A, B, Start, Back, Up, Down, Left, Right, Other };
enum class PadAxis : std::uint8_t { X, Y };  // the left stick

// The stick counts as pushed beyond this, of 32767.
inline constexpr int kStickDeadZone = 12000;

struct Pad {
    bool connected = false;
    int device = 0;              // the host's id for it
    int number = 0;              // 1 up: the lowest free number when it was connected
    int seat = 0;                // the cycle it drives, 0 for none
    std::array<bool, 4> held{};  // d-pad, by Heading
    int stickX = 0, stickY = 0;
    int direction = -1;  // the heading it last asked for, -1 while centred
};

struct Pads {
    std::vector<PadSeat> assigned;  // --pad N=M
    std::vector<int> botSeats;      // seats no pad takes unless assigned
    std::array<Pad, 8> pads{};
};

void SetUpPads(Pads& pads, const SeatOptions& options);

// A controller came or went. Connect gives the pad its number and seat (0: none free).
void ConnectPad(Pads& pads, int device);
void DisconnectPad(Pads& pads, int device);
const Pad* FindPad(const Pads& pads, int device);

// What a button press, a button release or a stick move presses; `inMatch` when the screen shows
// the arena. Outside a match any button but Start and Back presses Backspace: it leaves the
// outcome and complaint screens as any key does and changes nothing on the menu's empty line.
std::optional<key_entry::Entry> PadButtonChanged(Pads& pads, int device, PadButton button,
                                                 bool down, bool inMatch);
std::optional<key_entry::Entry> PadStickMoved(Pads& pads, int device, PadAxis axis, int value,
                                              bool inMatch);

}  // namespace seats
