// The console font reader of the glyph table converter: an accepted font holds a bitmap for each
// of its glyphs and maps characters only to glyphs it has.
#include <cstdint>
#include <span>
#include <stdexcept>

#include "tests/fuzz/fuzz_check.h"
#include "tools/psf2glyphs/psf_font.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    PsfFont font;
    try {
        font = ParsePsfFont(std::span(data, size), "input");
    } catch (const std::runtime_error&) {
        return 0;
    }
    FUZZ_CHECK(font.height >= 1 && size >= 4);
    const std::size_t glyphs = (data[2] & 1) != 0 ? 512 : 256;
    FUZZ_CHECK(font.bitmaps.size() == glyphs * static_cast<std::size_t>(font.height));
    FUZZ_CHECK(std::equal(font.bitmaps.begin(), font.bitmaps.end(), data + 4));
    for (const auto& [character, glyph] : font.glyphOf)
        FUZZ_CHECK(glyph >= 0 && static_cast<std::size_t>(glyph) < glyphs && character < 0xFFFE);
    return 0;
}
