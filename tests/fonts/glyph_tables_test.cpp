/*
 * Checks the 8x8 and 8x16 bitmap font tables through the pixels they hold. Glyph cuts one
 * character's rows out of a table, and the tests compare those rows with literal bytes, with other
 * glyphs or with blank. Picture turns rows into text so that a failed comparison shows the glyph's
 * shape. The box-drawing test instead reduces each cell edge to a bit mask and takes the straight
 * lines' own edges as its reference.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/cp850.h"
#include "platform/fonts/bitmap_fonts.h"

namespace {

struct Font {
    const char* name;
    std::span<const std::uint8_t> glyphs;
    int height;
};

// The known-rows test picks its fonts by position, 0 for 8x8 and 1 for 8x16, so the order matters.
const Font kFonts[] = {
    {"8x8", fonts::kGlyphs8x8, 8},
    {"8x16", fonts::kGlyphs8x16, 16},
};

// Each row is one byte, so a glyph starts at byte * height: 'F' (70) in the 8x16 font takes the 16
// bytes from offset 1120. The code must be 0 to 255, so a char above 127 has to go through
// unsigned char first.
std::span<const std::uint8_t> Glyph(const Font& font, int byte) {
    return font.glyphs.subspan(static_cast<std::size_t>(byte * font.height),
                               static_cast<std::size_t>(font.height));
}

std::string Picture(std::span<const std::uint8_t> rows) {
    std::string text;
    for (std::uint8_t row : rows) {
        // Bit 7 is the leftmost pixel, so 0xFE gives "XXXXXXX.".
        for (int bit = 7; bit >= 0; --bit)
            text += (row >> bit) & 1 ? 'X' : '.';
        text += '\n';
    }
    return text;
}

TEST(GlyphTables, EveryByteButTheBlanksHasInk) {
    for (const Font& font : kFonts) {
        for (int b = 0; b < 256; ++b) {
            bool ink = false;
            for (std::uint8_t row : Glyph(font, b))
                ink = ink || row != 0;
            bool blank = b == 0 || b == ' ' || b == 255;
            // Works both ways: the three blanks must have no ink at all, and the other codes must
            // have some.
            EXPECT_EQ(ink, !blank) << font.name << " byte " << b;
        }
    }
}

TEST(GlyphTables, KnownRowsAreTopFirstWithTheLeftPixelHigh) {
    // An F differs from both its mirror image and its upside-down image, so reversed bits or rows
    // would show.
    const std::uint8_t f8[] = {0xFE, 0x62, 0x68, 0x78, 0x68, 0x60, 0xF0, 0x00};
    const std::uint8_t f16[] = {0x00, 0x00, 0xFE, 0x66, 0x62, 0x68, 0x78, 0x68,
                                0x60, 0x60, 0x60, 0xF0, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(Picture(Glyph(kFonts[0], 'F')), Picture(f8));
    EXPECT_EQ(Picture(Glyph(kFonts[1], 'F')), Picture(f16));
}

// A lower-case letter with an accent above is the plain letter with ink added above it; this
// catches bytes taken from the wrong code page.
TEST(GlyphTables, AccentedLettersAreTheirBaseLetterWithAnAccentAbove) {
    // The two strings pair up by index, so an added accented letter needs its base letter at the
    // same position.
    constexpr auto kAccented = cp850::Cp850Text{"áàâéêóôõúü"};
    constexpr std::string_view kBase = "aaaeeooouu";
    for (const Font& font : kFonts) {
        for (std::size_t i = 0; i < kBase.size(); ++i) {
            auto accented = Glyph(font, static_cast<unsigned char>(kAccented.view()[i]));
            auto base = Glyph(font, kBase[i]);
            std::size_t top = 0;
            while (base[top] == 0)
                ++top;
            bool inkAbove = false;
            for (std::size_t row = 0; row < top; ++row)
                inkAbove = inkAbove || accented[row] != 0;
            EXPECT_TRUE(inkAbove) << font.name << " " << kBase[i] << " #" << i;
            // From the base letter's first inked row down, both glyphs must match exactly.
            EXPECT_EQ(Picture(accented.subspan(top)), Picture(base.subspan(top)))
                << font.name << " " << kBase[i] << " #" << i;
        }
    }
}

// The lines a box-drawing glyph sends to each edge: 0 none, 1 single, 2 double.
struct BoxGlyph {
    int byte;
    int up, down, left, right;
};

const BoxGlyph kBoxGlyphs[] = {
    {179, 1, 1, 0, 0}, {180, 1, 1, 1, 0}, {191, 0, 1, 1, 0}, {192, 1, 0, 0, 1}, {193, 1, 0, 1, 1},
    {194, 0, 1, 1, 1}, {195, 1, 1, 0, 1}, {196, 0, 0, 1, 1}, {197, 1, 1, 1, 1}, {217, 1, 0, 1, 0},
    {218, 0, 1, 0, 1}, {185, 2, 2, 2, 0}, {186, 2, 2, 0, 0}, {187, 0, 2, 2, 0}, {188, 2, 0, 2, 0},
    {200, 2, 0, 0, 2}, {201, 0, 2, 0, 2}, {202, 2, 0, 2, 2}, {203, 0, 2, 2, 2}, {204, 2, 2, 0, 2},
    {205, 0, 0, 2, 2}, {206, 2, 2, 2, 2},
};

// Ink along one edge of a glyph, as a bit mask of columns (top, bottom) or rows (left, right).
enum Edge { kTop, kBottom, kLeft, kRight };

// For the sides, row r becomes bit r, with the left pixel in bit 7 and the right in bit 0. Top and
// bottom masks are the row byte itself.
unsigned EdgeInk(std::span<const std::uint8_t> glyph, Edge edge) {
    if (edge == kTop) return glyph.front();
    if (edge == kBottom) return glyph.back();
    unsigned mask = 0;
    for (std::size_t row = 0; row < glyph.size(); ++row) {
        int pixel = edge == kLeft ? (glyph[row] >> 7) & 1 : glyph[row] & 1;
        mask |= static_cast<unsigned>(pixel) << row;
    }
    return mask;
}

// Counts runs of adjacent set bits: a run is counted when its highest bit reaches bit 0 with a
// clear bit above it. Thus 0x18 is one stroke and 0x66 is two.
int Strokes(unsigned mask) {
    int strokes = 0;
    for (; mask != 0; mask >>= 1)
        if ((mask & 3) == 1) ++strokes;
    return strokes;
}

// Each line meets the edge exactly where the straight line of its kind does, so neighbouring
// cells join up into unbroken frames.
TEST(GlyphTables, BoxDrawingLinesMeetTheCellEdgesWhereTheirNeighboursDo) {
    for (const Font& font : kFonts) {
        // Indexed by the line kinds of BoxGlyph; entry 0 is an empty mask, so an edge with no line
        // must carry no ink.
        const unsigned vertical[3] = {0, EdgeInk(Glyph(font, 179), kTop),
                                      EdgeInk(Glyph(font, 186), kTop)};
        const unsigned horizontal[3] = {0, EdgeInk(Glyph(font, 196), kLeft),
                                        EdgeInk(Glyph(font, 205), kLeft)};
        // The references are checked first, since a blank one would let glyphs with missing lines
        // match it.
        for (int kind = 1; kind <= 2; ++kind) {
            EXPECT_EQ(Strokes(vertical[kind]), kind) << font.name;
            EXPECT_EQ(Strokes(horizontal[kind]), kind) << font.name;
        }
        // The straight lines are in the table too, so their opposite edges must also agree. Byte
        // 185, for example, needs the double mask at the top, bottom and left, and nothing on the
        // right.
        for (const BoxGlyph& box : kBoxGlyphs) {
            auto glyph = Glyph(font, box.byte);
            std::string where = std::string(font.name) + " byte " + std::to_string(box.byte) +
                                "\n" + Picture(glyph);
            EXPECT_EQ(EdgeInk(glyph, kTop), vertical[box.up]) << "top, " << where;
            EXPECT_EQ(EdgeInk(glyph, kBottom), vertical[box.down]) << "bottom, " << where;
            EXPECT_EQ(EdgeInk(glyph, kLeft), horizontal[box.left]) << "left, " << where;
            EXPECT_EQ(EdgeInk(glyph, kRight), horizontal[box.right]) << "right, " << where;
        }
    }
}

}  // namespace
