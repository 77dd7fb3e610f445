// From SDL's key events to the PC keyboard: which key of a PC keyboard an SDL key is.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>

#include "platform/devices/pc_keyboard.h"

namespace window {

struct PcKey {
    std::uint8_t scanCode;  // set 1
    pc::KeyBlock block;
};

std::optional<PcKey> PcKeyFor(SDL_Scancode scancode);

// SDL's modifier state as the PC keyboard's shift flags.
unsigned PcModifiers(Uint16 sdlModifiers);

// Ctrl+Break: Ctrl with Pause/Break, or with Scroll Lock, which some keyboards send instead.
bool IsCtrlBreak(const SDL_Keysym& key);

}  // namespace window
