// The program's icon on its window, from pixels built into the program.
#pragma once

#include <SDL.h>

namespace window {

void SetIcon(SDL_Window* window);

}  // namespace window
