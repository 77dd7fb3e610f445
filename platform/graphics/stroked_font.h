// The stroked fonts 1 to 3, read from their font files at first use.
#pragma once

#include <string_view>

struct StrokedFont;

// The font for number 1, 2 or 3, loaded from its file in the current directory on first use;
// nullptr when the file is missing or unusable (then the caller falls back to font 0).
const StrokedFont* LoadStrokedFont(int font);

// Width in pixels of `text` at `size` (the sum of the advance widths), and the font's cap height
// at that size: what centring uses.
int StrokedTextWidth(const StrokedFont& font, std::string_view text, int size);
int StrokedCapHeight(const StrokedFont& font, int size);

// Draws `text` horizontally with its first character's origin (left end of the baseline) at
// (x, baseline), in `colour`, as solid one-pixel lines clipped to the screen.
void DrawStrokedText(const StrokedFont& font, int x, int baseline, std::string_view text, int size,
                     int colour);

// Where the text's origin and baseline go for the point (x, y) under the given justification.
void StrokedTextOrigin(const StrokedFont& font, std::string_view text, int size, int x, int y,
                       int hJustify, int vJustify, int& originX, int& baseline);
