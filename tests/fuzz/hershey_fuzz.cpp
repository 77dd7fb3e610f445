// The Hershey font reader and the composition of code page 850 behind it: an accepted source font
// either is refused with a reason or gives a font file that the program's own reader accepts, in
// which every ASCII glyph keeps its advance.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/graphics/stroked_font.h"
#include "tests/fuzz/fuzz_check.h"
#include "tools/chrfont/chr_writer.h"
#include "tools/chrfont/compose.h"
#include "tools/chrfont/hershey.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto source = chrfont::ReadHersheyFont(text, error);
    if (!source) {
        FUZZ_CHECK(!error.empty());
        return 0;
    }
    FUZZ_CHECK(source->capHeight > 0 && source->xHeight > 0);
    const auto glyphs = chrfont::ComposeCodePage850(*source, 2, error);
    if (!glyphs) {
        FUZZ_CHECK(source->capHeight < chrfont::kMinComposeCapHeight && !error.empty());
        return 0;
    }
    const auto bytes = chrfont::EncodeChrFont(*glyphs, source->capHeight, 10, error);
    if (!bytes) {
        FUZZ_CHECK(!error.empty());
        return 0;
    }
    const auto font = ParseStrokedFont(*bytes);
    FUZZ_CHECK(font.has_value());
    for (int code = 32; code < 127; ++code)
        FUZZ_CHECK(font->glyphs[static_cast<std::size_t>(code)].advance ==
                   chrfont::Ascii(*source, static_cast<char>(code)).advance);
    return 0;
}
