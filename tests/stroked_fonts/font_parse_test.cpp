// Reading font files: a damaged or foreign file of any kind is refused, never read out of bounds.
#include <gtest/gtest.h>

#include <functional>

#include "platform/graphics/stroked_font.h"
#include "tests/stroked_fonts/font_test_files.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Places in the file, as docs/stroked-font-format.md lays it out.
constexpr std::size_t kDataSizeField = 12;
constexpr std::size_t kDataStart = 16 + 256 * 8;
constexpr std::size_t Entry(char c) {
    return 16 + 8 * static_cast<std::size_t>(c);
}

std::uint32_t Get32(const Bytes& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The first stroke's point count of a glyph, and its first point's y.
std::size_t FirstStroke(const Bytes& b, char c) {
    return kDataStart + Get32(b, Entry(c));
}

TEST(StrokedFontParse, TheBuiltFilesAreValid) {
    for (const char* name : kFontFileNames) {
        Bytes bytes = BuiltFontBytes(name);
        std::optional<StrokedFont> font = ParseStrokedFont(bytes);
        ASSERT_TRUE(font) << name;
        EXPECT_EQ(font->designCapPixels, bytes[8]);
        EXPECT_EQ(font->capHeight, bytes[9]);
        EXPECT_EQ(font->ascent, bytes[10]);
        EXPECT_EQ(font->descent, bytes[11]);
    }
}

TEST(StrokedFontParse, DamagedFilesAreRefused) {
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
    };
    const Case cases[] = {
        {"empty", [](Bytes& b) { b.clear(); }},
        {"truncated header", [](Bytes& b) { b.resize(10); }},
        {"header only", [](Bytes& b) { b.resize(16); }},
        {"truncated glyph table", [](Bytes& b) { b.resize(16 + 100 * 8); }},
        {"last byte missing", [](Bytes& b) { b.pop_back(); }},
        {"byte after the data", [](Bytes& b) { b.push_back(0); }},
        {"data size past the end",
         [](Bytes& b) { Put32(b, kDataSizeField, Get32(b, kDataSizeField) + 1); }},
        {"data size huge", [](Bytes& b) { Put32(b, kDataSizeField, 0xFFFFFFFF); }},
        {"other magic", [](Bytes& b) { b[0] = 'X'; }},
        {"other version", [](Bytes& b) { b[4] = 2; }},
        {"glyph count not 256", [](Bytes& b) { b[6] = 255; }},
        {"design size 0", [](Bytes& b) { b[8] = 0; }},
        {"cap height 0", [](Bytes& b) { b[9] = 0; }},
        {"ascent below cap height", [](Bytes& b) { b[10] = static_cast<std::uint8_t>(b[9] - 1); }},
        {"glyph offset past the end",
         [](Bytes& b) { Put32(b, Entry('A'), Get32(b, kDataSizeField) + 1); }},
        {"glyph offset huge", [](Bytes& b) { Put32(b, Entry('A'), 0xFFFFFFFF); }},
        {"glyph length past the end",
         [](Bytes& b) { b[Entry('~') + 4] = 0xFF, b[Entry('~') + 5] = 0xFF; }},
        {"reserved byte set", [](Bytes& b) { b[Entry('A') + 7] = 1; }},
        {"stroke of no points", [](Bytes& b) { b[FirstStroke(b, 'A')] = 0; }},
        {"stroke past its glyph", [](Bytes& b) { b[FirstStroke(b, 'A')] = 255; }},
        {"point below the descent",
         [](Bytes& b) { b[FirstStroke(b, 'A') + 2] = static_cast<std::uint8_t>(b[11] + 1); }},
        {"point above the ascent",
         [](Bytes& b) { b[FirstStroke(b, 'A') + 2] = static_cast<std::uint8_t>(256 - b[10] - 1); }},
    };
    const Bytes intact = BuiltFontBytes("TRIP.CHR");
    for (const Case& c : cases) {
        Bytes bytes = intact;
        c.damage(bytes);
        EXPECT_FALSE(ParseStrokedFont(bytes)) << c.what;
    }
}

// A font file of our own making: every glyph drawn by the same strokes, each a list of points.
struct FontSpec {
    int designCap = 12, capHeight = 21, ascent = 28, descent = 7;
    std::vector<std::vector<std::pair<int, int>>> strokes;
};

Bytes MakeFont(const FontSpec& spec) {
    Bytes data;
    for (const auto& stroke : spec.strokes) {
        data.push_back(static_cast<std::uint8_t>(stroke.size()));
        for (auto [x, y] : stroke)
            data.insert(data.end(), {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y)});
    }
    Bytes b(kDataStart, 0);
    b[0] = 'B', b[1] = 'V', b[2] = 'S', b[3] = 'F', b[4] = 1, b[7] = 1;  // version 1, 256 glyphs
    b[8] = static_cast<std::uint8_t>(spec.designCap);
    b[9] = static_cast<std::uint8_t>(spec.capHeight);
    b[10] = static_cast<std::uint8_t>(spec.ascent);
    b[11] = static_cast<std::uint8_t>(spec.descent);
    Put32(b, kDataSizeField, static_cast<std::uint32_t>(data.size()));
    for (int code = 0; code < 256; ++code) {
        const std::size_t entry = 16 + 8 * static_cast<std::size_t>(code);
        b[entry + 4] = static_cast<std::uint8_t>(data.size() & 0xFF);
        b[entry + 5] = static_cast<std::uint8_t>(data.size() >> 8);
        b[entry + 6] = 20;  // advance
    }
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// `count` strokes of `points` points each, all at (x, y).
std::vector<std::vector<std::pair<int, int>>> Strokes(int count, int points, int x = 0, int y = 0) {
    return std::vector(static_cast<std::size_t>(count),
                       std::vector(static_cast<std::size_t>(points), std::pair{x, y}));
}

// Four strokes of `total` points between them, as even as can be.
std::vector<std::vector<std::pair<int, int>>> StrokesOfPoints(int total) {
    auto strokes = Strokes(4, total / 4);
    for (int i = 0; i < total % 4; ++i)
        strokes[static_cast<std::size_t>(i)].emplace_back(0, 0);
    return strokes;
}

// What keeps drawing any accepted font cheap: each limit at its edge is accepted, one past it
// refused.
TEST(StrokedFontParse, FontsBeyondTheLimitsAreRefused) {
    struct Case {
        const char* what;
        FontSpec spec;
        bool valid;
    };
    const int h = 28 + 7;
    const Case cases[] = {
        {"a plain font", {.strokes = Strokes(2, 3)}, true},
        // Four strokes of 1 + 2 * points bytes: 1024 bytes for 510 points, 1026 for 511.
        {"1024 bytes of strokes", {.strokes = StrokesOfPoints(510)}, true},
        {"1026 bytes of strokes", {.strokes = StrokesOfPoints(511)}, false},
        {"x at minus the height", {.strokes = Strokes(1, 1, -h)}, true},
        {"x past minus the height", {.strokes = Strokes(1, 1, -h - 1)}, false},
        {"x at twice the height", {.strokes = Strokes(1, 1, 2 * h)}, true},
        {"x past twice the height", {.strokes = Strokes(1, 1, 2 * h + 1)}, false},
        // 480 * 21 / (35 * 3) = 96 pixels of design cap: 480 pixels tall at size 10.
        {"full height at size 10 on the screen", {.designCap = 96, .strokes = Strokes(1, 2)}, true},
        {"full height at size 10 taller", {.designCap = 97, .strokes = Strokes(1, 2)}, false},
        // 128 strokes of 255 points far off, at 255 pixels a font unit: a minute to draw a menu.
        {"a huge font of far-off points",
         {.designCap = 255,
          .capHeight = 1,
          .ascent = 1,
          .descent = 0,
          .strokes = Strokes(128, 255, 127, 0)},
         false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseStrokedFont(MakeFont(c.spec)).has_value(), c.valid) << c.what;
}

// Every shorter file is refused, also when its header claims exactly the data that is left.
TEST(StrokedFontParse, EveryTruncationIsRefused) {
    const Bytes intact = BuiltFontBytes("TRIP.CHR");
    ASSERT_GT(intact.size(), kDataStart);
    for (std::size_t size = 0; size < intact.size(); ++size)
        ASSERT_FALSE(ParseStrokedFont(std::span(intact.data(), size))) << size;
    Bytes bytes = intact;
    while (bytes.size() > kDataStart) {
        bytes.pop_back();
        Put32(bytes, kDataSizeField, static_cast<std::uint32_t>(bytes.size() - kDataStart));
        ASSERT_FALSE(ParseStrokedFont(bytes)) << bytes.size();
    }
}

TEST(StrokedFontParse, FilesThatCannotBeReadAsAFontGiveNothing) {
    const Bytes intact = BuiltFontBytes("TRIP.CHR");
    ScratchDirectory dir;
    EXPECT_FALSE(ReadStrokedFontFile("TRIP.CHR")) << "missing";

    std::filesystem::create_directory("TRIP.CHR");
    EXPECT_FALSE(ReadStrokedFontFile("TRIP.CHR")) << "a directory";
    std::filesystem::remove("TRIP.CHR");

    WriteBytes("TRIP.CHR", {});
    EXPECT_FALSE(ReadStrokedFontFile("TRIP.CHR")) << "empty";
    WriteBytes("TRIP.CHR", Bytes(intact.begin(), intact.end() - 100));
    EXPECT_FALSE(ReadStrokedFontFile("TRIP.CHR")) << "truncated";

    WriteBytes("TRIP.CHR", intact);
    EXPECT_TRUE(ReadStrokedFontFile("TRIP.CHR")) << "intact";
}

}  // namespace
