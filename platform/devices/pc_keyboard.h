// The PC keyboard with a US layout: which (character, scan code) pair the BIOS gives for a key
// press, from the key's scan code and the state of the shift keys.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/devices/keyboard.h"

namespace pc {

// Shift-key states, combined with |.
inline constexpr unsigned kShift = 1, kCtrl = 2, kAlt = 4, kCapsLock = 8, kNumLock = 16;

// Scan codes (set 1) of the keys a host needs by name.
namespace scan {
inline constexpr std::uint8_t kEsc = 0x01, kBackspace = 0x0E, kTab = 0x0F, kEnter = 0x1C,
                              kSpace = 0x39, kF1 = 0x3B, kF10 = 0x44, kF11 = 0x57, kF12 = 0x58,
                              kHome = 0x47, kUp = 0x48, kPageUp = 0x49, kLeft = 0x4B, kRight = 0x4D,
                              kEnd = 0x4F, kDown = 0x50, kPageDown = 0x51, kInsert = 0x52,
                              kDelete = 0x53, kKeypadEnter = 0x1C, kKeypadSlash = 0x35,
                              kKeypadStar = 0x37, kKeypadMinus = 0x4A, kKeypadPlus = 0x4E,
                              kKeypad5 = 0x4C;
}

// Whether a key is a keypad key (its scan code is shared with a grey cursor key).
enum class KeyBlock : std::uint8_t { Main, Keypad, Grey };

// The BIOS pair for a press of the key with scan code `scanCode` in `block`, or nothing for keys
// that put nothing in the buffer (shift keys, locks, unknown codes).
std::optional<BiosKey> TranslateKey(std::uint8_t scanCode, KeyBlock block, unsigned modifiers);

// How a character is typed on a US keyboard: the key and whether Shift is held. Nothing for bytes
// that have no key (those are entered as the BIOS does for Alt and keypad digits: scan code 0).
struct KeyStroke {
    std::uint8_t scanCode;
    bool shift;
};
std::optional<KeyStroke> StrokeForCharacter(std::uint8_t character);

}  // namespace pc
