// When the connection to the display dies (the window force-killed, the X server gone), the
// program cannot be shown nor given keys any more: the process ends at once with 255, as closing
// the window does, wherever the program is.
#pragma once

namespace window {

// Call once the window is open. `last` runs first (it must not touch the display). Failed
// requests, which the window can live with, no longer end the process.
void EndOnLostDisplay(void (*last)());

}  // namespace window
