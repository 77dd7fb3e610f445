// Gamepads for the window: SDL's game controllers, opened as they are plugged in, turned into the
// keys of the seats they drive (see seats/pads.h) and posted to the keyboard entry.
#pragma once

#include <SDL.h>

#include "keyentry/key_entry.h"
#include "platform/devices/video.h"
#include "seats/seat_options.h"

namespace window {

// Which pad drives which seat; call before the events start (SDL's game controller subsystem up).
void SetUpGamepads(const seats::SeatOptions& options);

// Handles `event` if it is a controller's; `shown` is the picture on screen, which tells a match
// from the menus. False for any other event.
bool HandleGamepadEvent(const SDL_Event& event, const pc::Video& shown);

// Closes every controller still open.
void CloseGamepads();

}  // namespace window
