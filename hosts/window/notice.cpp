// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/window/notice.h"

#include <algorithm>

#include "platform/fonts/bitmap_fonts.h"

namespace window {

// Cuts the text to one row, fills a grey box for it and paints each set bit of its glyphs as a
// white square. Nothing is kept between calls: the returned box alone tells the caller which
// pixels were covered.
SDL_Rect DrawNotice(SDL_Surface* surface, const SDL_Rect& area, const std::string& text) {
    // The 8x16 characters, twice as large from a picture twice the native height on.
    const int scale = area.h >= 960 ? 2 : 1;
    const int glyphW = 8 * scale, glyphH = 16 * scale, pad = 4 * scale;
    // One character's width stays free on either side of the box: at scale 1, a width of 640 gives
    // (640 - 8 - 16) / 8 = 77 characters.
    const int room = (area.w - 2 * pad - 2 * glyphW) / glyphW;
    if (room < 1 || area.h < glyphH + 2 * pad) return {0, 0, 0, 0};
    std::string line = text;
    if (static_cast<int>(line.size()) > room)
        line = "..." + line.substr(line.size() - static_cast<std::size_t>(std::max(0, room - 3)));
    // With room for one or two characters even the three dots are too long; this cuts them.
    line.resize(std::min<std::size_t>(line.size(), static_cast<std::size_t>(room)));
    const SDL_Rect box{area.x + glyphW, area.y + area.h - glyphH - 2 * pad - glyphW,
                       static_cast<int>(line.size()) * glyphW + 2 * pad, glyphH + 2 * pad};
    const Uint32 back = SDL_MapRGB(surface->format, 0x40, 0x40, 0x40);
    const Uint32 ink = SDL_MapRGB(surface->format, 0xFF, 0xFF, 0xFF);
    SDL_FillRect(surface, &box, back);
    for (std::size_t i = 0; i < line.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        // Works on bytes, so a two-byte UTF-8 letter shows as two question marks.
        const unsigned char shown = c >= 0x20 && c < 0x7F ? c : '?';
        for (int row = 0; row < 16; ++row) {
            const std::uint8_t bits = fonts::kGlyphs8x16[shown * 16u + static_cast<unsigned>(row)];
            for (int column = 0; column < 8; ++column) {
                // Bit 7 is the leftmost pixel; clear bits leave the grey.
                if ((bits & (0x80 >> column)) == 0) continue;
                SDL_Rect dot{box.x + pad + static_cast<int>(i) * glyphW + column * scale,
                             box.y + pad + row * scale, scale, scale};
                SDL_FillRect(surface, &dot, ink);
            }
        }
    }
    return box;
}

}  // namespace window
