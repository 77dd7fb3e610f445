// Lines of text in a box over the picture: the window's own chrome (the room's link, the lobby),
// drawn into the window's surface only, never into the program's picture nor a screenshot. The
// box is drawn once into a surface of its own and copied over the picture each time the picture
// under it changes, so that a box over a match costs a copy a frame.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

namespace window {

struct TextBox {
    enum class Place : std::uint8_t { Bottom, Middle };
    Place place = Place::Bottom;
    std::vector<std::string> lines;  // ASCII; other bytes show as '?'; empty: no box
    SDL_Rect box{0, 0, 0, 0};        // where it was last drawn (empty: nowhere)
    // The box as drawn, and what it was drawn for.
    SDL_Surface* drawn = nullptr;
    std::vector<std::string> drawnLines;
    int drawnScale = 0, drawnColumns = 0;
    Uint32 drawnFormat = 0;
};

inline TextBox TextBoxAt(TextBox::Place place) {
    TextBox box;
    box.place = place;
    return box;
}

// Draws `box` over `area` of `surface` (at the bottom, above the notice's place, or in the
// middle) and notes where; lines
// wider than the area are cut with "...".
void DrawTextBox(SDL_Surface* surface, const SDL_Rect& area, TextBox& box);

// Frees the box's own surface.
void ReleaseTextBox(TextBox& box);

}  // namespace window
