/*
 * Translates SDL's keyboard input by physical key: a scancode is looked up in one fixed table that
 * gives the PC scan code and the block the key sits in. Modifier state and Ctrl+Break are worked
 * out separately, without the table. Nothing here keeps state between calls.
 */
#include "hosts/window/key_map.h"

#include <array>

namespace window {
namespace {

using pc::KeyBlock;

// The scan code alone does not identify a key: 0x48 is both keypad 8 and the grey Up arrow, and
// 0x1C both Return and the keypad's Enter. Only together with the block is it unique in the table.
struct KeyEntry {
    SDL_Scancode sdl;
    std::uint8_t scanCode;
    KeyBlock block;
};

// Abbreviations for the third column of the table below.
constexpr auto M = KeyBlock::Main;
constexpr auto K = KeyBlock::Keypad;
constexpr auto G = KeyBlock::Grey;

// The array takes its size from the rows, so a new key needs only a new row. Right Shift has a
// code of its own, 0x36, and stays in Main; right Ctrl and right Alt repeat the left keys' 0x1D
// and 0x38, and Grey tells them apart. Pause, Print Screen and the GUI keys have no row.
constexpr std::array kKeys = std::to_array<KeyEntry>({
    {SDL_SCANCODE_ESCAPE, 0x01, M},
    {SDL_SCANCODE_1, 0x02, M},
    {SDL_SCANCODE_2, 0x03, M},
    {SDL_SCANCODE_3, 0x04, M},
    {SDL_SCANCODE_4, 0x05, M},
    {SDL_SCANCODE_5, 0x06, M},
    {SDL_SCANCODE_6, 0x07, M},
    {SDL_SCANCODE_7, 0x08, M},
    {SDL_SCANCODE_8, 0x09, M},
    {SDL_SCANCODE_9, 0x0A, M},
    {SDL_SCANCODE_0, 0x0B, M},
    {SDL_SCANCODE_MINUS, 0x0C, M},
    {SDL_SCANCODE_EQUALS, 0x0D, M},
    {SDL_SCANCODE_BACKSPACE, 0x0E, M},
    {SDL_SCANCODE_TAB, 0x0F, M},
    {SDL_SCANCODE_Q, 0x10, M},
    {SDL_SCANCODE_W, 0x11, M},
    {SDL_SCANCODE_E, 0x12, M},
    {SDL_SCANCODE_R, 0x13, M},
    {SDL_SCANCODE_T, 0x14, M},
    {SDL_SCANCODE_Y, 0x15, M},
    {SDL_SCANCODE_U, 0x16, M},
    {SDL_SCANCODE_I, 0x17, M},
    {SDL_SCANCODE_O, 0x18, M},
    {SDL_SCANCODE_P, 0x19, M},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A, M},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B, M},
    {SDL_SCANCODE_RETURN, 0x1C, M},
    {SDL_SCANCODE_LCTRL, 0x1D, M},
    {SDL_SCANCODE_A, 0x1E, M},
    {SDL_SCANCODE_S, 0x1F, M},
    {SDL_SCANCODE_D, 0x20, M},
    {SDL_SCANCODE_F, 0x21, M},
    {SDL_SCANCODE_G, 0x22, M},
    {SDL_SCANCODE_H, 0x23, M},
    {SDL_SCANCODE_J, 0x24, M},
    {SDL_SCANCODE_K, 0x25, M},
    {SDL_SCANCODE_L, 0x26, M},
    {SDL_SCANCODE_SEMICOLON, 0x27, M},
    {SDL_SCANCODE_APOSTROPHE, 0x28, M},
    {SDL_SCANCODE_GRAVE, 0x29, M},
    {SDL_SCANCODE_LSHIFT, 0x2A, M},
    {SDL_SCANCODE_BACKSLASH, 0x2B, M},
    {SDL_SCANCODE_Z, 0x2C, M},
    {SDL_SCANCODE_X, 0x2D, M},
    {SDL_SCANCODE_C, 0x2E, M},
    {SDL_SCANCODE_V, 0x2F, M},
    {SDL_SCANCODE_B, 0x30, M},
    {SDL_SCANCODE_N, 0x31, M},
    {SDL_SCANCODE_M, 0x32, M},
    {SDL_SCANCODE_COMMA, 0x33, M},
    {SDL_SCANCODE_PERIOD, 0x34, M},
    {SDL_SCANCODE_SLASH, 0x35, M},
    {SDL_SCANCODE_RSHIFT, 0x36, M},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37, K},
    {SDL_SCANCODE_LALT, 0x38, M},
    {SDL_SCANCODE_SPACE, 0x39, M},
    {SDL_SCANCODE_CAPSLOCK, 0x3A, M},
    {SDL_SCANCODE_F1, 0x3B, M},
    {SDL_SCANCODE_F2, 0x3C, M},
    {SDL_SCANCODE_F3, 0x3D, M},
    {SDL_SCANCODE_F4, 0x3E, M},
    {SDL_SCANCODE_F5, 0x3F, M},
    {SDL_SCANCODE_F6, 0x40, M},
    {SDL_SCANCODE_F7, 0x41, M},
    {SDL_SCANCODE_F8, 0x42, M},
    {SDL_SCANCODE_F9, 0x43, M},
    {SDL_SCANCODE_F10, 0x44, M},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45, M},
    {SDL_SCANCODE_SCROLLLOCK, 0x46, M},
    {SDL_SCANCODE_KP_7, 0x47, K},
    {SDL_SCANCODE_KP_8, 0x48, K},
    {SDL_SCANCODE_KP_9, 0x49, K},
    {SDL_SCANCODE_KP_MINUS, 0x4A, K},
    {SDL_SCANCODE_KP_4, 0x4B, K},
    {SDL_SCANCODE_KP_5, 0x4C, K},
    {SDL_SCANCODE_KP_6, 0x4D, K},
    {SDL_SCANCODE_KP_PLUS, 0x4E, K},
    {SDL_SCANCODE_KP_1, 0x4F, K},
    {SDL_SCANCODE_KP_2, 0x50, K},
    {SDL_SCANCODE_KP_3, 0x51, K},
    {SDL_SCANCODE_KP_0, 0x52, K},
    {SDL_SCANCODE_KP_PERIOD, 0x53, K},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56, M},
    {SDL_SCANCODE_F11, 0x57, M},
    {SDL_SCANCODE_F12, 0x58, M},
    {SDL_SCANCODE_KP_ENTER, 0x1C, K},
    {SDL_SCANCODE_KP_DIVIDE, 0x35, K},
    {SDL_SCANCODE_RCTRL, 0x1D, G},
    {SDL_SCANCODE_RALT, 0x38, G},
    {SDL_SCANCODE_HOME, 0x47, G},
    {SDL_SCANCODE_UP, 0x48, G},
    {SDL_SCANCODE_PAGEUP, 0x49, G},
    {SDL_SCANCODE_LEFT, 0x4B, G},
    {SDL_SCANCODE_RIGHT, 0x4D, G},
    {SDL_SCANCODE_END, 0x4F, G},
    {SDL_SCANCODE_DOWN, 0x50, G},
    {SDL_SCANCODE_PAGEDOWN, 0x51, G},
    {SDL_SCANCODE_INSERT, 0x52, G},
    {SDL_SCANCODE_DELETE, 0x53, G},
});

}  // namespace

// Each SDL scancode has one row, so the order of the rows does not affect the result. A key
// without a row gives nullopt, which the caller has to expect.
std::optional<PcKey> PcKeyFor(SDL_Scancode scancode) {
    for (const KeyEntry& entry : kKeys) {
        if (entry.sdl == scancode) return PcKey{entry.scanCode, entry.block};
    }
    return std::nullopt;
}

// SDL's KMOD_SHIFT, KMOD_CTRL and KMOD_ALT cover the left and the right key, so either side sets
// the one flag. Right Shift with Num Lock on gives kShift | kNumLock; bits such as the GUI keys'
// are dropped.
unsigned PcModifiers(Uint16 sdlModifiers) {
    unsigned modifiers = 0;
    if (sdlModifiers & KMOD_SHIFT) modifiers |= pc::kShift;
    if (sdlModifiers & KMOD_CTRL) modifiers |= pc::kCtrl;
    if (sdlModifiers & KMOD_ALT) modifiers |= pc::kAlt;
    if (sdlModifiers & KMOD_CAPS) modifiers |= pc::kCapsLock;
    if (sdlModifiers & KMOD_NUM) modifiers |= pc::kNumLock;
    return modifiers;
}

// Scroll Lock also has a row in the table (0x46), so a caller must ask this before PcKeyFor, or
// the break would pass as an ordinary key.
bool IsCtrlBreak(const SDL_Keysym& key) {
    return (key.mod & KMOD_CTRL) &&
           (key.scancode == SDL_SCANCODE_PAUSE || key.scancode == SDL_SCANCODE_SCROLLLOCK);
}

}  // namespace window
