/*
 * Unpacks a gzip file into memory, then checks and splits the bytes as a PSF font: a four-byte
 * header, the glyph bitmaps, then the Unicode table. The parser works on plain bytes, so it can
 * also be called without a file, and its name argument serves only for error messages. The font it
 * returns holds its own copy of the bitmaps.
 */
#include "tools/psf2glyphs/psf_font.h"

#include <zlib.h>

#include <cstddef>
#include <stdexcept>

namespace {

std::vector<std::uint8_t> ReadGzip(const std::string& path) {
    gzFile file = gzopen(path.c_str(), "rb");
    if (file == nullptr) throw std::runtime_error("cannot open " + path);
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[65536];
    int got = 0;
    while ((got = gzread(file, chunk, sizeof chunk)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    // gzread gives 0 at the end and a negative number on error. The result is kept so that the
    // file is closed before the throw.
    bool failed = got < 0;
    gzclose(file);
    if (failed) throw std::runtime_error("cannot decompress " + path);
    return bytes;
}

}  // namespace

PsfFont ReadPsfFont(const std::string& gzipPath) {
    const std::vector<std::uint8_t> data = ReadGzip(gzipPath);
    return ParsePsfFont(data, gzipPath);
}

PsfFont ParsePsfFont(std::span<const std::uint8_t> data, const std::string& name) {
    constexpr std::uint8_t kMagic0 = 0x36, kMagic1 = 0x04;
    constexpr std::uint8_t kMode512 = 0x01, kModeHasTable = 0x02;
    constexpr char16_t kSequenceStart = 0xFFFE, kEntryEnd = 0xFFFF;

    auto bad = [&](const std::string& why) { return std::runtime_error(name + ": " + why); };
    if (data.size() < 4 || data[0] != kMagic0 || data[1] != kMagic1)
        throw bad("not a PSF version 1 font");
    std::uint8_t mode = data[2];
    if ((mode & kModeHasTable) == 0) throw bad("the font has no Unicode table");

    PsfFont font;
    font.height = data[3];
    int glyphCount = (mode & kMode512) != 0 ? 512 : 256;
    // The header's fourth byte is the height, and each row takes one byte: 256 glyphs of height 16
    // put the table at 4 + 4096 = 4100.
    std::size_t tableStart = 4 + static_cast<std::size_t>(glyphCount) * font.height;
    if (font.height == 0 || data.size() < tableStart) throw bad("truncated glyph data");
    font.bitmaps.assign(data.begin() + 4, data.begin() + static_cast<std::ptrdiff_t>(tableStart));

    // Each glyph's entry lists single characters, then (after kSequenceStart) character
    // sequences, up to kEntryEnd. Only the single characters name a glyph on their own.
    int glyph = 0;
    bool inSequences = false;
    for (std::size_t at = tableStart; at + 1 < data.size() && glyph < glyphCount; at += 2) {
        // Table values are stored low byte first, so the bytes 0x41 0x00 read as 0x0041.
        char16_t value = static_cast<char16_t>(data[at] | (data[at + 1] << 8));
        if (value == kEntryEnd) {
            ++glyph;
            inSequences = false;
        } else if (value == kSequenceStart) {
            inSequences = true;
        } else if (!inSequences) {
            // emplace leaves an existing entry alone, so the first glyph listing a character keeps
            // it.
            font.glyphOf.emplace(value, glyph);
        }
    }
    // The count rises only at an end mark, so a last entry without one is also refused.
    if (glyph < glyphCount) throw bad("truncated Unicode table");
    return font;
}
