// The 256 glyphs of code page 850 built from a source font's ASCII glyphs: accented letters are
// the base letter plus accent strokes of ours, and a few symbols and the box-drawing characters
// are drawn from scratch.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "tools/chrfont/glyph.h"

namespace chrfont {

// The smallest cap height, in font units, that the added accents, symbols and blocks can be drawn
// at: they are designed for 21 units, and below half of that their one-unit steps round to nothing.
inline constexpr int kMinComposeCapHeight = 11;

// `accentWeight` copies of each added stroke, one unit apart, so accents match a font whose
// letters are drawn with several parallel strokes. Nothing, with `error` set, for a font whose
// cap height is below kMinComposeCapHeight.
std::optional<std::array<Glyph, 256>> ComposeCodePage850(const SourceFont& font, int accentWeight,
                                                         std::string& error);

}  // namespace chrfont
