// Reading the stroked font file format (docs/stroked-font-format.md). Every count, offset and
// coordinate is checked before use: any file that is not exactly a valid font is refused.
#include <cstddef>

#include "platform/graphics/stroked_font.h"

namespace {

constexpr std::size_t kHeaderSize = 16;
constexpr std::size_t kEntrySize = 8;
constexpr std::size_t kGlyphCount = 256;
constexpr std::size_t kDataStart = kHeaderSize + kGlyphCount * kEntrySize;
constexpr unsigned kVersion = 1;
// Bounds that keep drawing any valid font cheap: the bytes of one glyph's strokes, and the screen
// height that a glyph's full height (ascent plus descent) may cover at the largest size, three
// times the design size.
constexpr std::size_t kMaxGlyphBytes = 1024;
constexpr int kMaxLargestGlyphPixels = 480;

unsigned Read16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return bytes[at] | (static_cast<unsigned>(bytes[at + 1]) << 8);
}

std::uint32_t Read32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return Read16(bytes, at) | (static_cast<std::uint32_t>(Read16(bytes, at + 2)) << 16);
}

int Signed8(std::uint8_t byte) {
    return byte < 128 ? byte : byte - 256;
}

// One glyph's stroke data: strokes of a point count (1 to 255) and that many (x, y) byte pairs,
// filling the glyph's bytes exactly, with every y between the ascent and the descent and every x
// between minus the glyph height and twice it.
bool ParseStrokes(std::span<const std::uint8_t> data, const StrokedFont& font,
                  StrokedGlyph& glyph) {
    const int height = font.ascent + font.descent;
    std::size_t pos = 0;
    while (pos < data.size()) {
        std::size_t count = data[pos++];
        if (count == 0 || data.size() - pos < count * 2) return false;
        std::vector<StrokedPoint>& stroke = glyph.strokes.emplace_back();
        for (std::size_t i = 0; i < count; ++i, pos += 2) {
            StrokedPoint p{Signed8(data[pos]), Signed8(data[pos + 1])};
            if (p.y < -font.ascent || p.y > font.descent || p.x < -height || p.x > 2 * height)
                return false;
            stroke.push_back(p);
        }
    }
    return true;
}

}  // namespace

std::optional<StrokedFont> ParseStrokedFont(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kDataStart) return std::nullopt;
    if (bytes[0] != 'B' || bytes[1] != 'V' || bytes[2] != 'S' || bytes[3] != 'F')
        return std::nullopt;
    if (Read16(bytes, 4) != kVersion || Read16(bytes, 6) != kGlyphCount) return std::nullopt;

    StrokedFont font;
    font.designCapPixels = bytes[8];
    font.capHeight = bytes[9];
    font.ascent = bytes[10];
    font.descent = bytes[11];
    if (font.designCapPixels < 1 || font.capHeight < 1 || font.capHeight > 127 ||
        font.ascent < font.capHeight || font.ascent > 128 || font.descent > 127)
        return std::nullopt;
    // Size 10 draws a font unit designCap * 3 / capHeight pixels long.
    if (font.designCapPixels * (font.ascent + font.descent) * 3 >
        kMaxLargestGlyphPixels * font.capHeight)
        return std::nullopt;
    std::uint32_t dataSize = Read32(bytes, 12);
    if (bytes.size() - kDataStart != dataSize) return std::nullopt;
    std::span<const std::uint8_t> data = bytes.subspan(kDataStart);

    for (std::size_t code = 0; code < kGlyphCount; ++code) {
        std::size_t entry = kHeaderSize + code * kEntrySize;
        std::size_t offset = Read32(bytes, entry);
        std::size_t length = Read16(bytes, entry + 4);
        if (offset > data.size() || data.size() - offset < length || length > kMaxGlyphBytes ||
            bytes[entry + 7] != 0)
            return std::nullopt;
        StrokedGlyph& glyph = font.glyphs[code];
        glyph.advance = bytes[entry + 6];
        if (!ParseStrokes(data.subspan(offset, length), font, glyph)) return std::nullopt;
    }
    return font;
}
