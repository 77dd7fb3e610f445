/*
 * Serialises 256 glyphs as a 16-byte header, a table of 256 eight-byte entries and then the stroke
 * data. The metrics are checked first. Stroke bytes then gather in a buffer of their own while the
 * table is filled in place, so the offsets in the table count from the start of the stroke data.
 * The header follows once the data size is known, and the joined bytes must pass ParseStrokedFont
 * before they are returned.
 */
#include "tools/chrfont/chr_writer.h"

#include <algorithm>

#include "platform/graphics/stroked_font.h"

namespace chrfont {
namespace {

constexpr std::size_t kHeaderSize = 16;
constexpr std::size_t kEntrySize = 8;
constexpr int kVersion = 1;
// The point count in front of each piece is a single byte.
constexpr std::size_t kMaxStrokePoints = 255;

// Stores the low byte first and overwrites in place, so `out` must already reach past `at + 1`.
void Put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    out[at] = static_cast<std::uint8_t>(v);
    out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void Put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    Put16(out, at, v);
    Put16(out, at + 2, v >> 16);
}

bool FitsSigned8(int v) {
    return v >= -128 && v <= 127;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> EncodeChrFont(const std::array<Glyph, 256>& glyphs,
                                                       int capHeight, int designCapPixels,
                                                       std::string& error) {
    // y grows downwards, so the highest point has the most negative y. Ascent starts at the cap
    // height and can only grow from there.
    int ascent = capHeight, descent = 0;
    for (const Glyph& glyph : glyphs)
        for (const Stroke& stroke : glyph.strokes)
            for (Point p : stroke) {
                ascent = std::max(ascent, -p.y);
                descent = std::max(descent, p.y);
            }
    // An ascent of 128 is allowed but a descent of 128 is not, because a signed byte runs from
    // -128 to 127.
    if (capHeight < 1 || capHeight > 127 || ascent > 128 || descent > 127 || designCapPixels < 1 ||
        designCapPixels > 255) {
        error = "font metrics out of range";
        return std::nullopt;
    }

    std::vector<std::uint8_t> out(kHeaderSize + 256 * kEntrySize);
    std::vector<std::uint8_t> data;
    int spaceAdvance = glyphs[' '].advance;
    for (std::size_t code = 0; code < 256; ++code) {
        const Glyph& glyph = glyphs[code];
        std::size_t start = data.size();
        int advance = glyph.present ? glyph.advance : spaceAdvance;
        for (const Stroke& stroke : glyph.strokes) {
            // A longer stroke goes in pieces that share their end points.
            for (std::size_t first = 0; first < stroke.size();) {
                std::size_t count = std::min(kMaxStrokePoints, stroke.size() - first);
                data.push_back(static_cast<std::uint8_t>(count));
                for (std::size_t i = first; i < first + count; ++i) {
                    if (!FitsSigned8(stroke[i].x) || !FitsSigned8(stroke[i].y)) {
                        error = "a point of code " + std::to_string(code) + " is out of range";
                        return std::nullopt;
                    }
                    data.push_back(static_cast<std::uint8_t>(stroke[i].x));
                    data.push_back(static_cast<std::uint8_t>(stroke[i].y));
                }
                first += count;
                // Stepping back one repeats the last point, so the pen path has no gap: 300 points
                // go as 0 to 254 and then 254 to 299. A full piece still advances by 254, so the
                // loop ends.
                if (first < stroke.size()) --first;
            }
        }
        std::size_t length = data.size() - start;
        // The entry has one byte for the advance and two for the length; larger values would be
        // cut silently by the casts below.
        if (advance < 0 || advance > 255 || length > 0xFFFF) {
            error = "code " + std::to_string(code) + " is too wide or has too many strokes";
            return std::nullopt;
        }
        std::size_t entry = kHeaderSize + code * kEntrySize;
        Put32(out, entry, static_cast<std::uint32_t>(start));
        Put16(out, entry + 4, static_cast<std::uint32_t>(length));
        out[entry + 6] = static_cast<std::uint8_t>(advance);
        out[entry + 7] = 0;
    }

    out[0] = 'B', out[1] = 'V', out[2] = 'S', out[3] = 'F';
    Put16(out, 4, kVersion);
    Put16(out, 6, 256);
    out[8] = static_cast<std::uint8_t>(designCapPixels);
    out[9] = static_cast<std::uint8_t>(capHeight);
    out[10] = static_cast<std::uint8_t>(ascent);
    out[11] = static_cast<std::uint8_t>(descent);
    Put32(out, 12, static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    // What the program would refuse is not worth writing.
    if (!ParseStrokedFont(out)) {
        error = "the font is beyond the limits of the file format (docs/stroked-font-format.md)";
        return std::nullopt;
    }
    return out;
}

}  // namespace chrfont
