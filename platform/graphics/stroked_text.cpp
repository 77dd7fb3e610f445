// Measuring and laying out stroked text: the size rule, widths, justification and the lines.
#include <algorithm>
#include <cstdint>

#include "platform/graphics/graph.h"
#include "platform/graphics/stroked_font.h"

namespace {

// Font units to pixels at one size: units * designCapPixels * thirds / (capHeight * 3), rounded
// to the nearest pixel, halves up. Positions along a text are scaled from their sum in font units,
// so widths and glyph positions never drift apart by rounding.
struct Scale {
    std::int64_t num;
    std::int64_t den;
    int operator()(std::int64_t units) const {
        std::int64_t twice = 2 * units * num + den, twoDen = 2 * den;
        std::int64_t q = twice / twoDen;
        if (twice % twoDen != 0 && twice < 0) --q;  // floor for negative coordinates
        return static_cast<int>(q);
    }
};

// Thirds of the design size: size 0 is the design size, n draws at (n - 1)/3, 1 as 2.
int SizeThirds(int size) {
    size = std::clamp(size, 0, 10);
    if (size == 0) return 3;
    return std::max(size - 1, 1);
}

Scale ScaleFor(const StrokedFont& font, int size) {
    return {static_cast<std::int64_t>(font.designCapPixels) * SizeThirds(size),
            static_cast<std::int64_t>(font.capHeight) * 3};
}

const StrokedGlyph& GlyphOf(const StrokedFont& font, char c) {
    return font.glyphs[static_cast<unsigned char>(c)];
}

}  // namespace

int StrokedTextWidth(const StrokedFont& font, std::string_view text, int size) {
    std::int64_t units = 0;
    for (char c : text)
        units += GlyphOf(font, c).advance;
    return ScaleFor(font, size)(units);
}

int StrokedCapHeight(const StrokedFont& font, int size) {
    return ScaleFor(font, size)(font.capHeight);
}

void StrokedTextOrigin(const StrokedFont& font, std::string_view text, int size, int x, int y,
                       int hJustify, int vJustify, int& originX, int& baseline) {
    Scale scale = ScaleFor(font, size);
    int width = StrokedTextWidth(font, text, size);
    originX = hJustify == kCenterText ? x - width / 2 : hJustify == kRightText ? x - width : x;
    if (vJustify == kBottomText)
        baseline = y - scale(font.descent);
    else if (vJustify == kCenterText)
        baseline = y + StrokedCapHeight(font, size) / 2;
    else
        baseline = y + scale(font.ascent);
}

std::vector<StrokedLine> StrokedTextLines(const StrokedFont& font, int x, int baseline,
                                          std::string_view text, int size) {
    Scale scale = ScaleFor(font, size);
    std::vector<StrokedLine> lines;
    std::int64_t pen = 0;
    for (char c : text) {
        const StrokedGlyph& glyph = GlyphOf(font, c);
        for (const std::vector<StrokedPoint>& stroke : glyph.strokes) {
            auto at = [&](StrokedPoint p) {
                return StrokedPoint{x + scale(pen + p.x), baseline + scale(p.y)};
            };
            StrokedPoint from = at(stroke.front());
            if (stroke.size() == 1) lines.push_back({from.x, from.y, from.x, from.y});
            for (std::size_t i = 1; i < stroke.size(); ++i) {
                StrokedPoint to = at(stroke[i]);
                lines.push_back({from.x, from.y, to.x, to.y});
                from = to;
            }
        }
        pen += glyph.advance;
    }
    return lines;
}
