// Our own glyph drawings: text pictures, read from a file (the format is described at the top
// of drawn_glyphs.txt).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DrawnGlyph {
    char32_t unicode = 0;
    int height = 0;
    std::vector<std::uint8_t> rows;  // top row first, leftmost pixel in the high bit
};

// Throws std::runtime_error, naming the line, on a malformed picture.
std::vector<DrawnGlyph> ReadDrawnGlyphs(const std::string& path);
