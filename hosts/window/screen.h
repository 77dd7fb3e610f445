// The window and what it shows: the monitor's picture of the video memory, at 4:3, crisp.
#pragma once

#include <SDL.h>

#include <string>

#include "platform/devices/scanout.h"

namespace window {

struct Screen {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int textureWidth = 0;
    int textureHeight = 0;
    pc::Picture picture;
};

// Opens the window; on failure returns false with the reason in `error`.
bool OpenScreen(Screen& screen, std::string& error);
void CloseScreen(Screen& screen);

// Turns `video` into the picture the window shows (the text cursor drawn when `cursorOn`).
void ScanOutToScreen(Screen& screen, const pc::Video& video, bool cursorOn);
// Draws the current picture scaled into the window and shows it.
void Present(Screen& screen);

void ToggleFullscreen(Screen& screen);

}  // namespace window
