// What each seat presses: the six keys of its cycle, as the PC keyboard gives them, and the colour
// its cycle's trail has on screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/devices/keyboard.h"

namespace seats {

inline constexpr int kSeatCount = 4;  // seats are numbered 1 to 4, like the cycles

// Headings in the game's order (its `Heading` codes 1 up, 2 down, 3 right, 4 left), counted from 0
// so that they index tables. The seats read the picture, never the game's variables: GameCode
// names the mapping, and tests/seats/directions_test.cpp checks it against the match.
enum Heading : std::uint8_t { kUp, kDown, kRight, kLeft };
constexpr int GameCode(Heading heading) {
    return heading + 1;
}

// The six controls of a cycle, in the order of the game's key effects: a turn to each heading in
// the headings' order, then fast and slow.
enum class Control : std::uint8_t { Up, Down, Right, Left, Fast, Slow };

// The key a seat presses for `control`, exactly as a press on the PC keyboard gives it.
pc::BiosKey KeyFor(int seat, Control control);
// Whether `key` steers `seat`'s cycle: one of its six keys, or any key the match reads alike (the
// top row's digits for cycle 2's keypad, a capital letter for cycle 3's grey keys).
bool IsSeatKey(int seat, pc::BiosKey key);
// Whether the seat's keys arrive as a 0 and then their scan code, one tick apart.
bool HasExtendedKeys(int seat);

// The colour of the seat's trail, and the seat whose trail has `colour` (0 for none).
std::uint8_t TrailColour(int seat);
int SeatOfColour(std::uint8_t colour);
// Whether a pixel of `colour` crashes a cycle: a trail colour or the wall's white (cycle 1's
// trail). Asked for every pixel the bots look at, so a mask of the trail colours, checked against
// them where they are kept.
inline constexpr unsigned kLethalColours = 1u << 15 | 1u << 9 | 1u << 14 | 1u << 12;
constexpr bool IsLethal(std::uint8_t colour) {
    return colour < 16 && (kLethalColours >> colour & 1u) != 0;
}

// The word a player's own program answers for `control` (docs/bot-protocol.md).
inline constexpr std::string_view kControlWords[6] = {"up",   "down", "right",
                                                      "left", "fast", "slow"};
inline std::string_view ControlWord(Control control) {
    return kControlWords[static_cast<std::size_t>(control)];
}

// Headings as controls, and the heading a turn may never take.
constexpr Control ControlFor(Heading heading) {
    return static_cast<Control>(heading);
}
Heading Reverse(Heading heading);
inline constexpr int kDx[4] = {0, 0, 1, -1};
inline constexpr int kDy[4] = {-1, 1, 0, 0};

// Keys that are no cycle's, for the seats that leave menus and outcome screens.
pc::BiosKey EnterKey();
pc::BiosKey EscKey();

}  // namespace seats
