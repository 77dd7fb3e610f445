// The stroked font files: every font the reader accepts lays out and draws every one of its
// glyphs, at every size and justification the graphics service knows, with bounded work: no more
// than 512 lines a character (1024 bytes of strokes), every line within the font's extent at its
// size, which fits on the screen even at the largest size.
#include <cstdint>
#include <span>
#include <string>

#include "platform/devices/machine.h"
#include "platform/graphics/stroked_font.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

// All 256 codes, in four texts as long as a line of the game's.
std::array<std::string, 4> EveryGlyph() {
    std::array<std::string, 4> texts;
    for (int code = 0; code < 256; ++code)
        texts[static_cast<std::size_t>(code / 64)].push_back(static_cast<char>(code));
    return texts;
}

// Where the game draws: the middle of the screen, the menu title's row near the top, a corner.
constexpr int kPlaces[][2] = {{320, 240}, {329, 6}, {0, 479}};

// Thirds of the design size at each text size, as the format documents them.
constexpr int kThirds[11] = {3, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto font = ParseStrokedFont(std::span(data, size));
    if (!font) return 0;
    static const std::array<std::string, 4> texts = EveryGlyph();
    const int height = font->ascent + font->descent;
    // Even the largest size fits a glyph's whole height on the screen.
    FUZZ_CHECK(height * font->designCapPixels * 9 <= 480 * font->capHeight * 3);
    for (int textSize = 0; textSize <= 10; ++textSize) {
        // Pixels of `units` font units at this size, rounded up, plus one for the rounding.
        auto pixels = [&](int units) {
            const int den = font->capHeight * 3;
            return (units * font->designCapPixels * kThirds[textSize] + den - 1) / den + 1;
        };
        for (const std::string& text : texts) {
            int advances = 0;
            for (char c : text)
                advances += font->glyphs[static_cast<unsigned char>(c)].advance;
            const auto lines = StrokedTextLines(*font, 0, 0, text, textSize);
            FUZZ_CHECK(lines.size() <= text.size() * 512);
            for (const StrokedLine& line : lines)
                for (auto [x, y] : {std::pair{line.x1, line.y1}, std::pair{line.x2, line.y2}}) {
                    FUZZ_CHECK(y >= -pixels(font->ascent) && y <= pixels(font->descent));
                    FUZZ_CHECK(x >= -pixels(height) && x <= pixels(advances + 2 * height));
                }
            const bool everyJustification = textSize == 0 || textSize == 10;
            for (const auto& place : kPlaces)
                for (int h = 0; h <= 2; ++h)
                    for (int v = 0; v <= 2; ++v) {
                        if (!everyJustification && (h != 1 || v != 1)) continue;
                        int x = 0, baseline = 0;
                        StrokedTextOrigin(*font, text, textSize, place[0], place[1], h, v, x,
                                          baseline);
                        DrawStrokedText(*font, x, baseline, text, textSize, 15);
                    }
        }
    }
    return 0;
}
