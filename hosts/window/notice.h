// SPDX-License-Identifier: GPL-2.0-or-later
// A line of text the window shows over the picture for a moment (where a player in full screen,
// without a title bar, sees it too). It is the window's own, drawn into the window's surface
// only: never part of the program's picture, nor of a screenshot.
#pragma once

#include <SDL.h>

#include <string>

namespace window {

// Draws `text` in a box at the bottom left of `area` of `surface`, over what is there, and
// returns the rectangle it covered (empty when `area` is too small for one character). The text
// is ASCII; other bytes show as '?'; too long a text loses its start to an ellipsis.
SDL_Rect DrawNotice(SDL_Surface* surface, const SDL_Rect& area, const std::string& text);

}  // namespace window
