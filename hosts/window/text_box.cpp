/*
 * Draws lines of text in a box over a picture and keeps the rendered box for reuse. DrawTextBox
 * works out the scale and the room from the area, has Render paint a new surface only when the
 * cached one no longer matches, then blits it. That surface belongs to the TextBox, so
 * ReleaseTextBox must run before the box is dropped.
 */
#include "hosts/window/text_box.h"

#include <algorithm>

#include "platform/fonts/bitmap_fonts.h"

namespace window {
namespace {

// Renders the lines, each cut to `columns`, into a surface of the window's format.
SDL_Surface* Render(const std::vector<std::string>& lines, int scale, int columns, Uint32 format) {
    const int glyphW = 8 * scale, glyphH = 16 * scale, pad = 4 * scale;
    std::size_t widest = 0;
    for (const std::string& line : lines)
        widest = std::max(widest, std::min(line.size(), static_cast<std::size_t>(columns)));
    const int width = static_cast<int>(widest) * glyphW + 2 * pad;
    const int height = static_cast<int>(lines.size()) * glyphH + 2 * pad;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, format);
    if (s == nullptr) return nullptr;
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0x30, 0x30, 0x38));
    const Uint32 ink = SDL_MapRGB(s->format, 0xFF, 0xFF, 0xFF);
    for (std::size_t n = 0; n < lines.size(); ++n) {
        std::string line = lines[n];
        // With 77 columns, a line of 80 characters keeps its first 74 and gains three dots,
        // exactly the width counted above.
        if (static_cast<int>(line.size()) > columns)
            line = line.substr(0, static_cast<std::size_t>(std::max(0, columns - 3))) + "...";
        for (std::size_t i = 0; i < line.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(line[i]);
            const unsigned char shown = c >= 0x20 && c < 0x7F ? c : '?';
            for (int row = 0; row < 16; ++row) {
                // A glyph takes 16 bytes, one a row, the leftmost pixel in the top bit: 'A' (65)
                // starts at byte 1040.
                const std::uint8_t bits =
                    fonts::kGlyphs8x16[shown * 16u + static_cast<unsigned>(row)];
                for (int column = 0; column < 8; ++column) {
                    if ((bits & (0x80 >> column)) == 0) continue;
                    SDL_Rect dot{pad + static_cast<int>(i) * glyphW + column * scale,
                                 pad + static_cast<int>(n) * glyphH + row * scale, scale, scale};
                    SDL_FillRect(s, &dot, ink);
                }
            }
        }
    }
    return s;
}

}  // namespace

void DrawTextBox(SDL_Surface* surface, const SDL_Rect& area, TextBox& box) {
    // Cleared first, so that each early return leaves the box recorded as nowhere.
    box.box = {0, 0, 0, 0};
    if (box.lines.empty()) return;
    // The 8x16 characters, twice as large from a picture twice the native height on.
    const int scale = area.h >= 960 ? 2 : 1;
    const int glyphW = 8 * scale, glyphH = 16 * scale, pad = 4 * scale;
    // An area of 640 by 480 gives 77 columns and 26 rows; a box with more lines than rows is left
    // out whole.
    const int columns = (area.w - 2 * pad - 2 * glyphW) / glyphW;
    const int rows = (area.h - 4 * pad - 3 * glyphW) / glyphH - 1;
    if (columns < 4 || rows < static_cast<int>(box.lines.size())) return;
    // The place is not compared, since moving the box needs no new rendering.
    if (box.drawn == nullptr || box.drawnLines != box.lines || box.drawnScale != scale ||
        box.drawnColumns != columns || box.drawnFormat != surface->format->format) {
        ReleaseTextBox(box);
        box.drawn = Render(box.lines, scale, columns, surface->format->format);
        if (box.drawn == nullptr) return;
        box.drawnLines = box.lines;
        box.drawnScale = scale;
        box.drawnColumns = columns;
        box.drawnFormat = surface->format->format;
    }
    // At the bottom the notice's line (window/notice.h) stays free below the box.
    const int bottom = area.y + area.h - box.drawn->h - 2 * glyphW - glyphH - 2 * pad;
    SDL_Rect at{area.x + (area.w - box.drawn->w) / 2,
                box.place == TextBox::Place::Bottom ? bottom : area.y + (area.h - box.drawn->h) / 2,
                box.drawn->w, box.drawn->h};
    // SDL writes the clipped rectangle back into its argument, so a copy goes in and `at` keeps
    // the full box.
    SDL_Rect target = at;
    SDL_BlitSurface(box.drawn, nullptr, surface, &target);
    box.box = at;
}

// Clearing the pointer lets this run twice, or on a box never drawn.
void ReleaseTextBox(TextBox& box) {
    if (box.drawn != nullptr) SDL_FreeSurface(box.drawn);
    box.drawn = nullptr;
    box.drawnLines.clear();
}

}  // namespace window
