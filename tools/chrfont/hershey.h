// Reading the Hershey vector fonts in their text form (.jhf): one glyph per record, ASCII order.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tools/chrfont/glyph.h"

namespace chrfont {

// The printable ASCII glyphs of a .jhf text, moved so each glyph's origin is its left bearing on
// the baseline (the bottom of "H"). Nothing, with `error` set, when the text is not a whole font.
std::optional<SourceFont> ReadHersheyFont(std::string_view text, std::string& error);

}  // namespace chrfont
