// A gzip-compressed PSF (version 1) console font with a Unicode table.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

struct PsfFont {
    int height = 0;                     // rows per glyph; glyphs are 8 pixels wide
    std::vector<std::uint8_t> bitmaps;  // glyph after glyph, `height` bytes each
    std::map<char32_t, int> glyphOf;    // the first glyph whose table entry lists the character
};

// Throws std::runtime_error when the file cannot be read or is not such a font.
PsfFont ReadPsfFont(const std::string& gzipPath);

// The font in the uncompressed bytes of a PSF file; throws std::runtime_error, naming `name`, when
// they are not such a font.
PsfFont ParsePsfFont(std::span<const std::uint8_t> data, const std::string& name);
