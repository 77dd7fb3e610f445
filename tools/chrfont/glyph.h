// Glyph outlines as the font converter builds them: strokes of points in font units, x to the
// right of the glyph's origin, y downwards from the baseline (negative above it).
#pragma once

#include <array>
#include <vector>

namespace chrfont {

struct Point {
    int x = 0;
    int y = 0;
};

using Stroke = std::vector<Point>;

struct Glyph {
    bool present = false;  // false: draws nothing and advances by a space
    int advance = 0;
    std::vector<Stroke> strokes;
};

// The 95 printable ASCII glyphs of a source font with the measures the composition needs.
struct SourceFont {
    std::array<Glyph, 95> ascii;  // codes 32 to 126
    int capHeight = 0;            // top of "H" above the baseline
    int xHeight = 0;              // top of "x" above the baseline
};

inline const Glyph& Ascii(const SourceFont& font, char c) {
    return font.ascii[static_cast<unsigned char>(c) - 32];
}

}  // namespace chrfont
