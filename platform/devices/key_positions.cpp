/*
 * Ties each host key name to the scan code and block that identify a PC key, all in one constant
 * table. Both lookups walk that table from the top and build a PcKey from the matching row, so a
 * key added or corrected there changes for USB usages and browser codes at once. The scan code and
 * block are two of the inputs TranslateKey takes to find the BIOS pair.
 */
#include "platform/devices/key_positions.h"

#include <array>

namespace pc {
namespace {

// The scan code alone does not identify a row, since keypad and grey keys share theirs: 0x47 with
// K is Numpad7, while 0x47 with G is Home. TranslateKey reads the first as '7' under Num Lock and
// the second as character 0 whatever Num Lock says, so a wrong block gives a wrong key.
struct Position {
    std::string_view code;  // KeyboardEvent.code
    int usage;              // USB keyboard usage
    std::uint8_t scanCode;
    KeyBlock block;
};

constexpr auto M = KeyBlock::Main;
constexpr auto K = KeyBlock::Keypad;
// ControlRight and AltRight take this block with the scan codes of their left twins, and
// TranslateKey returns nothing for them.
constexpr auto G = KeyBlock::Grey;

// clang-format off
constexpr std::array kPositions = std::to_array<Position>({
    {"Escape", 41, 0x01, M},
    {"Digit1", 30, 0x02, M},
    {"Digit2", 31, 0x03, M},
    {"Digit3", 32, 0x04, M},
    {"Digit4", 33, 0x05, M},
    {"Digit5", 34, 0x06, M},
    {"Digit6", 35, 0x07, M},
    {"Digit7", 36, 0x08, M},
    {"Digit8", 37, 0x09, M},
    {"Digit9", 38, 0x0A, M},
    {"Digit0", 39, 0x0B, M},
    {"Minus", 45, 0x0C, M},
    {"Equal", 46, 0x0D, M},
    {"Backspace", 42, 0x0E, M},
    {"Tab", 43, 0x0F, M},
    {"KeyQ", 20, 0x10, M},
    {"KeyW", 26, 0x11, M},
    {"KeyE", 8, 0x12, M},
    {"KeyR", 21, 0x13, M},
    {"KeyT", 23, 0x14, M},
    {"KeyY", 28, 0x15, M},
    {"KeyU", 24, 0x16, M},
    {"KeyI", 12, 0x17, M},
    {"KeyO", 18, 0x18, M},
    {"KeyP", 19, 0x19, M},
    {"BracketLeft", 47, 0x1A, M},
    {"BracketRight", 48, 0x1B, M},
    {"Enter", 40, 0x1C, M},
    {"ControlLeft", 224, 0x1D, M},
    {"KeyA", 4, 0x1E, M},
    {"KeyS", 22, 0x1F, M},
    {"KeyD", 7, 0x20, M},
    {"KeyF", 9, 0x21, M},
    {"KeyG", 10, 0x22, M},
    {"KeyH", 11, 0x23, M},
    {"KeyJ", 13, 0x24, M},
    {"KeyK", 14, 0x25, M},
    {"KeyL", 15, 0x26, M},
    {"Semicolon", 51, 0x27, M},
    {"Quote", 52, 0x28, M},
    {"Backquote", 53, 0x29, M},
    {"ShiftLeft", 225, 0x2A, M},
    {"Backslash", 49, 0x2B, M},
    {"KeyZ", 29, 0x2C, M},
    {"KeyX", 27, 0x2D, M},
    {"KeyC", 6, 0x2E, M},
    {"KeyV", 25, 0x2F, M},
    {"KeyB", 5, 0x30, M},
    {"KeyN", 17, 0x31, M},
    {"KeyM", 16, 0x32, M},
    {"Comma", 54, 0x33, M},
    {"Period", 55, 0x34, M},
    {"Slash", 56, 0x35, M},
    {"ShiftRight", 229, 0x36, M},
    {"NumpadMultiply", 85, 0x37, K},
    {"AltLeft", 226, 0x38, M},
    {"Space", 44, 0x39, M},
    {"CapsLock", 57, 0x3A, M},
    {"F1", 58, 0x3B, M},
    {"F2", 59, 0x3C, M},
    {"F3", 60, 0x3D, M},
    {"F4", 61, 0x3E, M},
    {"F5", 62, 0x3F, M},
    {"F6", 63, 0x40, M},
    {"F7", 64, 0x41, M},
    {"F8", 65, 0x42, M},
    {"F9", 66, 0x43, M},
    {"F10", 67, 0x44, M},
    {"NumLock", 83, 0x45, M},
    {"ScrollLock", 71, 0x46, M},
    {"Numpad7", 95, 0x47, K},
    {"Numpad8", 96, 0x48, K},
    {"Numpad9", 97, 0x49, K},
    {"NumpadSubtract", 86, 0x4A, K},
    {"Numpad4", 92, 0x4B, K},
    {"Numpad5", 93, 0x4C, K},
    {"Numpad6", 94, 0x4D, K},
    {"NumpadAdd", 87, 0x4E, K},
    {"Numpad1", 89, 0x4F, K},
    {"Numpad2", 90, 0x50, K},
    {"Numpad3", 91, 0x51, K},
    {"Numpad0", 98, 0x52, K},
    {"NumpadDecimal", 99, 0x53, K},
    {"IntlBackslash", 100, 0x56, M},
    {"F11", 68, 0x57, M},
    {"F12", 69, 0x58, M},
    {"NumpadEnter", 88, 0x1C, K},
    {"NumpadDivide", 84, 0x35, K},
    {"ControlRight", 228, 0x1D, G},
    {"AltRight", 230, 0x38, G},
    {"Home", 74, 0x47, G},
    {"ArrowUp", 82, 0x48, G},
    {"PageUp", 75, 0x49, G},
    {"ArrowLeft", 80, 0x4B, G},
    {"ArrowRight", 79, 0x4D, G},
    {"End", 77, 0x4F, G},
    {"ArrowDown", 81, 0x50, G},
    {"PageDown", 78, 0x51, G},
    {"Insert", 73, 0x52, G},
    {"Delete", 76, 0x53, G},
});
// clang-format on

}  // namespace

// No usage appears in two rows, so row order does not affect the result. Usage 95 gives 0x47 in
// Keypad and usage 74 gives 0x47 in Grey.
std::optional<PcKey> KeyAtUsage(int usage) {
    for (const Position& key : kPositions)
        if (key.usage == usage) return PcKey{key.scanCode, key.block};
    // A usage without a row, such as 70, lands here, as does any negative number.
    return std::nullopt;
}

// The match is exact and case-sensitive: "KeyA" gives 0x1E in Main, while "keya" or "A" gives
// nothing.
std::optional<PcKey> KeyAtCode(std::string_view code) {
    for (const Position& key : kPositions)
        if (key.code == code) return PcKey{key.scanCode, key.block};
    return std::nullopt;
}

}  // namespace pc
