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
