#include "tools/chrfont/hershey.h"

#include <algorithm>
#include <charconv>

namespace chrfont {
namespace {

constexpr int kBearing = 2;

bool IsLineBreak(char c) {
    return c == '\n' || c == '\r';
}

// One record: a 5-column glyph number, a 3-column count of coordinate pairs, then the pairs,
// which may run on over several lines. The first pair holds the left and right bounds; " R" lifts
// the pen. Coordinates are letters counted from 'R'.
bool ReadRecord(std::string_view text, std::size_t& pos, Glyph& glyph, int& left) {
    while (pos < text.size() && IsLineBreak(text[pos]))
        ++pos;
    if (pos + 8 > text.size()) return false;
    std::string_view countField = text.substr(pos + 5, 3);
    while (!countField.empty() && countField.front() == ' ')
        countField.remove_prefix(1);
    int count = 0;
    auto [end, ec] =
        std::from_chars(countField.data(), countField.data() + countField.size(), count);
    if (ec != std::errc{} || end != countField.data() + countField.size() || count < 1)
        return false;
    pos += 8;

    std::string pairs;
    while (pairs.size() < static_cast<std::size_t>(count) * 2 && pos < text.size()) {
        if (!IsLineBreak(text[pos])) pairs += text[pos];
        ++pos;
    }
    if (pairs.size() != static_cast<std::size_t>(count) * 2) return false;

    left = pairs[0] - 'R';
    glyph.present = true;
    glyph.advance = pairs[1] - pairs[0];
    glyph.strokes.clear();
    Stroke stroke;
    for (std::size_t i = 2; i < pairs.size(); i += 2) {
        if (pairs[i] == ' ' && pairs[i + 1] == 'R') {
            if (!stroke.empty()) glyph.strokes.push_back(stroke);
            stroke.clear();
            continue;
        }
        stroke.push_back({pairs[i] - 'R', pairs[i + 1] - 'R'});
    }
    if (!stroke.empty()) glyph.strokes.push_back(stroke);

    // A few records give a drawn glyph no width (the triplex "J"): take its drawing's extent plus
    // the usual two units of bearing on each side.
    if (glyph.advance == 0 && !glyph.strokes.empty()) {
        int minX = 1000, maxX = -1000;
        for (const Stroke& s : glyph.strokes)
            for (Point p : s)
                minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        left = minX - kBearing;
        glyph.advance = maxX - minX + 2 * kBearing;
    }
    return glyph.advance >= 0;
}

void Bounds(const Glyph& glyph, int& top, int& bottom) {
    top = 1000;
    bottom = -1000;
    for (const Stroke& stroke : glyph.strokes)
        for (Point p : stroke) {
            top = std::min(top, p.y);
            bottom = std::max(bottom, p.y);
        }
}

}  // namespace

std::optional<SourceFont> ReadHersheyFont(std::string_view text, std::string& error) {
    SourceFont font;
    std::array<int, 95> lefts{};
    std::size_t pos = 0;
    for (std::size_t i = 0; i < font.ascii.size(); ++i) {
        if (!ReadRecord(text, pos, font.ascii[i], lefts[i])) {
            error = "glyph record " + std::to_string(i + 1) + " is missing or malformed";
            return std::nullopt;
        }
    }

    int capTop = 0, baseline = 0, xTop = 0, unused = 0;
    Bounds(Ascii(font, 'H'), capTop, baseline);
    Bounds(Ascii(font, 'x'), xTop, unused);
    if (capTop >= baseline || xTop >= baseline) {
        error = "\"H\" or \"x\" has no height";
        return std::nullopt;
    }
    font.capHeight = baseline - capTop;
    font.xHeight = baseline - xTop;
    for (std::size_t i = 0; i < font.ascii.size(); ++i)
        for (Stroke& stroke : font.ascii[i].strokes)
            for (Point& p : stroke)
                p = {p.x - lefts[i], p.y - baseline};
    return font;
}

}  // namespace chrfont
