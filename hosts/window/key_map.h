// From SDL's key events to the PC keyboard: its modifiers and Ctrl+Break. Which PC key an SDL key
// is comes from where it sits (platform/devices/key_positions.h: SDL's scancodes are USB usages).
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>

#include "platform/devices/pc_keyboard.h"

namespace window {

// SDL's modifier state as the PC keyboard's shift flags.
unsigned PcModifiers(Uint16 sdlModifiers);

// Ctrl+Break: Ctrl with Pause/Break, or with Scroll Lock, which some keyboards send instead.
bool IsCtrlBreak(const SDL_Keysym& key);

}  // namespace window
