// The keys of a PC keyboard by where they sit: how the hosts' own key events, which name a key by
// its position (a USB usage as SDL's scancodes give it, a browser's KeyboardEvent.code), find the
// PC key in that place. One row a key, for every host.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/devices/pc_keyboard.h"

namespace pc {

struct PcKey {
    std::uint8_t scanCode;  // set 1
    KeyBlock block;
};

// The PC key at the position of USB keyboard usage `usage` (page 7; SDL_Scancode's values).
std::optional<PcKey> KeyAtUsage(int usage);

// The PC key at the position a browser's KeyboardEvent.code names ("KeyA", "Numpad4", "ArrowUp").
std::optional<PcKey> KeyAtCode(std::string_view code);

}  // namespace pc
