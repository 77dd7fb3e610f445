// The 256 glyphs of code page 850 built from a source font's ASCII glyphs: accented letters are
// the base letter plus accent strokes of ours, and a few symbols and the box-drawing characters
// are drawn from scratch.
#pragma once

#include <array>

#include "tools/chrfont/glyph.h"

namespace chrfont {

// `accentWeight` copies of each added stroke, one unit apart, so accents match a font whose
// letters are drawn with several parallel strokes.
std::array<Glyph, 256> ComposeCodePage850(const SourceFont& font, int accentWeight);

}  // namespace chrfont
