// Writing a font in the stroked-font file format (docs/stroked-font-format.md).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/chrfont/glyph.h"

namespace chrfont {

// The file bytes for `glyphs`, drawn `designCapPixels` tall at size 0. Codes whose glyph is not
// present advance by the space's width and draw nothing. Nothing, with `error` set, when a value
// does not fit the format.
std::optional<std::vector<std::uint8_t>> EncodeChrFont(const std::array<Glyph, 256>& glyphs,
                                                       int capHeight, int designCapPixels,
                                                       std::string& error);

}  // namespace chrfont
