// Which key of a PC keyboard a browser key is: KeyboardEvent.code names the physical key, as the
// USB usage tables do, whatever layout the player's system uses.
#include <array>

#include "hosts/browser/browser.h"

namespace browser {
namespace {

using pc::KeyBlock;

// One row: a code string and the scan code and block it stands for. The scan code alone does not
// tell keys apart: 0x1C is both Enter and NumpadEnter, and 0x47 is both Numpad7 and Home, so the
// block must go along with it.
struct KeyEntry {
    // Points into a string literal, so it stays valid for the whole run and the table copies no
    // text.
    std::string_view code;
    std::uint8_t scanCode;
    KeyBlock block;
};

constexpr auto M = KeyBlock::Main;
constexpr auto K = KeyBlock::Keypad;
constexpr auto G = KeyBlock::Grey;

// Each code has a single row, so the order of rows does not matter; of two rows with the same
// code, the later would never be found. Scan codes do repeat, in different blocks.
constexpr std::array kKeys = std::to_array<KeyEntry>({
    {"Escape", 0x01, M},
    {"Digit1", 0x02, M},
    {"Digit2", 0x03, M},
    {"Digit3", 0x04, M},
    {"Digit4", 0x05, M},
    {"Digit5", 0x06, M},
    {"Digit6", 0x07, M},
    {"Digit7", 0x08, M},
    {"Digit8", 0x09, M},
    {"Digit9", 0x0A, M},
    {"Digit0", 0x0B, M},
    {"Minus", 0x0C, M},
    {"Equal", 0x0D, M},
    {"Backspace", 0x0E, M},
    {"Tab", 0x0F, M},
    {"KeyQ", 0x10, M},
    {"KeyW", 0x11, M},
    {"KeyE", 0x12, M},
    {"KeyR", 0x13, M},
    {"KeyT", 0x14, M},
    {"KeyY", 0x15, M},
    {"KeyU", 0x16, M},
    {"KeyI", 0x17, M},
    {"KeyO", 0x18, M},
    {"KeyP", 0x19, M},
    {"BracketLeft", 0x1A, M},
    {"BracketRight", 0x1B, M},
    {"Enter", 0x1C, M},
    {"ControlLeft", 0x1D, M},
    {"KeyA", 0x1E, M},
    {"KeyS", 0x1F, M},
    {"KeyD", 0x20, M},
    {"KeyF", 0x21, M},
    {"KeyG", 0x22, M},
    {"KeyH", 0x23, M},
    {"KeyJ", 0x24, M},
    {"KeyK", 0x25, M},
    {"KeyL", 0x26, M},
    {"Semicolon", 0x27, M},
    {"Quote", 0x28, M},
    {"Backquote", 0x29, M},
    {"ShiftLeft", 0x2A, M},
    {"Backslash", 0x2B, M},
    {"KeyZ", 0x2C, M},
    {"KeyX", 0x2D, M},
    {"KeyC", 0x2E, M},
    {"KeyV", 0x2F, M},
    {"KeyB", 0x30, M},
    {"KeyN", 0x31, M},
    {"KeyM", 0x32, M},
    {"Comma", 0x33, M},
    {"Period", 0x34, M},
    {"Slash", 0x35, M},
    {"ShiftRight", 0x36, M},
    {"NumpadMultiply", 0x37, K},
    {"AltLeft", 0x38, M},
    {"Space", 0x39, M},
    {"CapsLock", 0x3A, M},
    {"F1", 0x3B, M},
    {"F2", 0x3C, M},
    {"F3", 0x3D, M},
    {"F4", 0x3E, M},
    {"F5", 0x3F, M},
    {"F6", 0x40, M},
    {"F7", 0x41, M},
    {"F8", 0x42, M},
    {"F9", 0x43, M},
    {"F10", 0x44, M},
    {"NumLock", 0x45, M},
    {"ScrollLock", 0x46, M},
    {"Numpad7", 0x47, K},
    {"Numpad8", 0x48, K},
    {"Numpad9", 0x49, K},
    {"NumpadSubtract", 0x4A, K},
    {"Numpad4", 0x4B, K},
    {"Numpad5", 0x4C, K},
    {"Numpad6", 0x4D, K},
    {"NumpadAdd", 0x4E, K},
    {"Numpad1", 0x4F, K},
    {"Numpad2", 0x50, K},
    {"Numpad3", 0x51, K},
    {"Numpad0", 0x52, K},
    {"NumpadDecimal", 0x53, K},
    {"IntlBackslash", 0x56, M},
    {"F11", 0x57, M},
    {"F12", 0x58, M},
    {"NumpadEnter", 0x1C, K},
    {"NumpadDivide", 0x35, K},
    {"ControlRight", 0x1D, G},
    {"AltRight", 0x38, G},
    {"Home", 0x47, G},
    {"ArrowUp", 0x48, G},
    {"PageUp", 0x49, G},
    {"ArrowLeft", 0x4B, G},
    {"ArrowRight", 0x4D, G},
    {"End", 0x4F, G},
    {"ArrowDown", 0x50, G},
    {"PageDown", 0x51, G},
    {"Insert", 0x52, G},
    {"Delete", 0x53, G},
});

}  // namespace

// Compares the whole code, case included, with each row in turn. "ArrowUp" gives 0x48 in the grey
// block, while "Numpad8" gives 0x48 in the keypad block.
std::optional<PcKey> PcKeyForCode(std::string_view code) {
    for (const KeyEntry& entry : kKeys) {
        if (entry.code == code) return PcKey{entry.scanCode, entry.block};
    }
    // An empty code ends here, and so does "Pause", which has no row: brimvolt_key_down handles it
    // with Ctrl before it looks here. For nullopt that caller returns 0, and the browser keeps the
    // key.
    return std::nullopt;
}

}  // namespace browser
