#include "platform/devices/pc_keyboard.h"

#include <array>

namespace pc {

namespace {

// The main block of a US keyboard by scan code: the character without and with Shift.
struct MainKey {
    char plain;
    char shifted;
};

// Indexed by scan code. Entries left at zero mark codes that have no character in this block.
constexpr std::array<MainKey, 0x3A> kMainBlock = [] {
    std::array<MainKey, 0x3A> t{};
    // Fills consecutive scan codes and stops at the end of `plain`, so `shifted` must be at least
    // as long.
    auto row = [&](std::uint8_t first, const char* plain, const char* shifted) {
        for (int i = 0; plain[i] != 0; ++i)
            t[first + static_cast<std::size_t>(i)] = {plain[i], shifted[i]};
    };
    row(0x02, "1234567890-=", "!@#$%^&*()_+");
    row(0x10, "qwertyuiop[]", "QWERTYUIOP{}");
    row(0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~");
    row(0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?");
    t[0x39] = {' ', ' '};
    return t;
}();

constexpr bool IsLetter(char c) {
    return c >= 'a' && c <= 'z';
}

// Keypad keys 47h to 53h: the digit they give with Num Lock on, or 0 for the operator keys.
constexpr std::array<char, 13> kKeypadDigits = {'7', '8', '9', 0,   '4', '5', '6',
                                                0,   '1', '2', '3', '0', '.'};

}  // namespace

std::optional<BiosKey> TranslateKey(std::uint8_t scanCode, KeyBlock block, unsigned modifiers) {
    const bool shift = modifiers & kShift;
    const bool ctrl = modifiers & kCtrl;
    const bool alt = modifiers & kAlt;
    auto key = [](int character, std::uint8_t scan) {
        return BiosKey{static_cast<std::uint8_t>(character), scan};
    };

    // The block is settled before the scan code because grey and keypad keys share codes.
    if (block == KeyBlock::Grey) {
        // The grey keys beside the keypad read like its cursor keys, whatever Num Lock says.
        if (scanCode == scan::kKeypadEnter) return key(ctrl ? '\n' : '\r', scanCode);
        if (scanCode == scan::kKeypadSlash) return key('/', scanCode);
        if (scanCode >= scan::kHome && scanCode <= scan::kDelete) return key(0, scanCode);
        return std::nullopt;
    }

    if (block == KeyBlock::Keypad) {
        // Operator keys come before the range check: minus and plus lie inside the Home to Delete
        // range, where the digit table holds 0.
        if (scanCode == scan::kKeypadStar) return key('*', scanCode);
        if (scanCode == scan::kKeypadMinus) return key('-', scanCode);
        if (scanCode == scan::kKeypadPlus) return key('+', scanCode);
        if (scanCode == scan::kKeypadEnter) return key('\r', scanCode);
        if (scanCode == scan::kKeypadSlash) return key('/', scanCode);
        if (scanCode < scan::kHome || scanCode > scan::kDelete) return std::nullopt;
        const char digit = kKeypadDigits[scanCode - scan::kHome];
        // Shift reverses Num Lock: 47h gives '7' with exactly one of them active, and character 0
        // with both or neither.
        const bool digits = static_cast<bool>(modifiers & kNumLock) != shift;
        if (digits) return key(digit, scanCode);
        if (scanCode == scan::kKeypad5) return std::nullopt;  // nothing without Num Lock
        return key(0, scanCode);
    }

    switch (scanCode) {
        case scan::kEsc:
            return key(0x1B, scanCode);
        case scan::kBackspace:
            return key(ctrl ? 0x7F : 0x08, scanCode);
        case scan::kTab:
            // Shift-Tab has character 0, so a reader tells it from Tab by the scan code.
            return key(shift ? 0 : 0x09, scanCode);
        case scan::kEnter:
            return key(ctrl ? '\n' : '\r', scanCode);
        default:
            break;
    }
    // F1 is 3Bh; it becomes 54h with Shift, 5Eh with Ctrl and 68h with Alt. Alt wins over Ctrl,
    // and Ctrl over Shift.
    if (scanCode >= scan::kF1 && scanCode <= scan::kF10) {
        // Shift, Ctrl and Alt move the function keys to scan codes of their own.
        const int offset = alt ? 0x2D : ctrl ? 0x23 : shift ? 0x19 : 0;
        return key(0, static_cast<std::uint8_t>(scanCode + offset));
    }
    if (scanCode == scan::kF11 || scanCode == scan::kF12) {
        const int base = scanCode == scan::kF11 ? 0x85 : 0x86;
        // Steps of two because the F11 and F12 codes alternate: Shift gives 87h and 88h, Ctrl 89h
        // and 8Ah, Alt 8Bh and 8Ch.
        const int offset = alt ? 6 : ctrl ? 4 : shift ? 2 : 0;
        return key(0, static_cast<std::uint8_t>(base + offset));
    }
    // The size test must come first, as it guards the table access.
    if (scanCode >= kMainBlock.size() || kMainBlock[scanCode].plain == 0) return std::nullopt;

    const MainKey main = kMainBlock[scanCode];
    if (alt) {
        // Alt with a letter gives its scan code alone; Alt with a digit row key moves it up.
        if (IsLetter(main.plain)) return key(0, scanCode);
        // The range covers the whole digit row including '-' and '=': 02h becomes 78h and 0Dh
        // becomes 83h.
        if (scanCode >= 0x02 && scanCode <= 0x0D)
            return key(0, static_cast<std::uint8_t>(scanCode + 0x76));
        return std::nullopt;
    }
    if (ctrl) {
        // Letters map to 1 through 26, so Ctrl-C gives 3.
        if (IsLetter(main.plain)) return key(main.plain - 'a' + 1, scanCode);
        return std::nullopt;
    }
    // Caps Lock affects letters alone, and Shift cancels it; other keys follow Shift.
    const bool upper =
        IsLetter(main.plain) ? shift != static_cast<bool>(modifiers & kCapsLock) : shift;
    return key(static_cast<unsigned char>(upper ? main.shifted : main.plain), scanCode);
}

// Control characters are matched first, since the table does not hold them. Digits resolve to the
// top row, not the keypad.
std::optional<KeyStroke> StrokeForCharacter(std::uint8_t character) {
    switch (character) {
        case 0x1B:
            return KeyStroke{scan::kEsc, false};
        case 0x08:
            return KeyStroke{scan::kBackspace, false};
        case 0x09:
            return KeyStroke{scan::kTab, false};
        case 0x0D:
            return KeyStroke{scan::kEnter, false};
        default:
            break;
    }
    // NOLINTNEXTLINE(bugprone-too-small-loop-variable): the block has 0x3A keys, a byte holds them
    for (std::uint8_t code = 0; code < kMainBlock.size(); ++code) {
        const MainKey k = kMainBlock[code];
        // Without this skip, character 0 would match an empty entry and yield a keystroke.
        if (k.plain == 0) continue;
        // The plain form is tried first, so space, which is the same in both, needs no Shift.
        if (static_cast<unsigned char>(k.plain) == character) return KeyStroke{code, false};
        if (static_cast<unsigned char>(k.shifted) == character) return KeyStroke{code, true};
    }
    return std::nullopt;
}

}  // namespace pc
