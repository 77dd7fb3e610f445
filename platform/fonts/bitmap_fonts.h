// The 8x8 and 8x16 character sets of code page 850, one byte per glyph row, top row first, the
// leftmost pixel in the high bit. Generated at build time from the system's console fonts.
#pragma once

#include <array>
#include <cstdint>

namespace fonts {

extern const std::array<std::uint8_t, 256 * 8> kGlyphs8x8;
extern const std::array<std::uint8_t, 256 * 16> kGlyphs8x16;

}  // namespace fonts
