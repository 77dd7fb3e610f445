/*
 * Defines both glyph tables as all zeros, so no glyph has a lit pixel.
 */
#include "platform/fonts/bitmap_fonts.h"

namespace fonts {

const std::array<std::uint8_t, 256 * 8> kGlyphs8x8{};
const std::array<std::uint8_t, 256 * 16> kGlyphs8x16{};

}  // namespace fonts
