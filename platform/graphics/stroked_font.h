// The stroked fonts 1 to 3, read from their font files at first use.
//
// A font holds, for each of the 256 code page 850 codes, an advance width and the strokes that
// draw it, in font units (x right from the character's origin, y down from the baseline). Size 0
// draws the font at its design size, `designCapPixels` tall for the capitals; size n from 1 to
// 10 draws at (n - 1)/3 of that, and size 1 as size 2, the smallest: 4 is the design size again,
// 5 is 4/3 of it and 6 is 5/3. Other sizes count as the nearest of 0 to 10. The file format is
// docs/stroked-font-format.md.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct StrokedPoint {
    int x = 0;
    int y = 0;
};

struct StrokedGlyph {
    int advance = 0;
    std::vector<std::vector<StrokedPoint>> strokes;  // each a polyline of at least one point
};

struct StrokedFont {
    int designCapPixels = 0;
    int capHeight = 0;  // in font units, above the baseline
    int ascent = 0;     // highest point of any glyph above the baseline (accented capitals)
    int descent = 0;    // lowest point of any glyph below the baseline
    std::array<StrokedGlyph, 256> glyphs;
};

// The font for number 1, 2 or 3, loaded from its file in the current directory on first use;
// nullptr when the file is missing or unusable (then the caller falls back to font 0). Each file
// is read once, successful or not.
const StrokedFont* LoadStrokedFont(int font);

// The font in file `name` (read through the host, from the current directory), without the
// cache; nothing when it cannot be read or is not a valid font file.
std::optional<StrokedFont> ReadStrokedFontFile(const std::string& name);

// The font held by the bytes of a font file; nothing unless they are valid in every part.
std::optional<StrokedFont> ParseStrokedFont(std::span<const std::uint8_t> bytes);

// Width in pixels of `text` at `size` (the sum of the advance widths), and the font's cap height
// at that size: what centring uses.
int StrokedTextWidth(const StrokedFont& font, std::string_view text, int size);
int StrokedCapHeight(const StrokedFont& font, int size);

// Where text drawn at (x, y) under the justification (horizontal 0 left, 1 centre, 2 right;
// vertical 0 bottom, 1 centre, 2 top) starts: its first character's origin on the baseline.
// Left puts the origin at x, centre the middle of the advance widths, right their end. Bottom
// puts the lowest point any glyph can reach (the descent) on y, centre the middle of the capitals,
// top the highest point any glyph can reach (the ascent). Other values count as left and top.
void StrokedTextOrigin(const StrokedFont& font, std::string_view text, int size, int x, int y,
                       int hJustify, int vJustify, int& originX, int& baseline);

// The pixel lines that draw `text` with its first character's origin at (x, baseline), ends
// included; a stroke of a single point gives a line from the point to itself.
struct StrokedLine {
    int x1, y1, x2, y2;
};
std::vector<StrokedLine> StrokedTextLines(const StrokedFont& font, int x, int baseline,
                                          std::string_view text, int size);

// Draws `text` horizontally with its first character's origin (left end of the baseline) at
// (x, baseline), in `colour`, as solid one-pixel lines clipped to the screen.
void DrawStrokedText(const StrokedFont& font, int x, int baseline, std::string_view text, int size,
                     int colour);
