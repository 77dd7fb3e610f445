// Sizes, justification and the lines of stroked text, on a small font made for the test.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/devices/machine.h"
#include "platform/graphics/graph.h"
#include "platform/graphics/stroked_font.h"

namespace {

// Capitals 12 units tall drawn 12 pixels tall at size 0. "H" is a box with one unit of bearing
// on each side; "." a single point; "i" a point one unit wide.
StrokedFont BoxFont() {
    StrokedFont font;
    font.designCapPixels = 12;
    font.capHeight = 12;
    font.ascent = 18;
    font.descent = 6;
    font.glyphs['H'] = {12, {{{1, -12}, {11, -12}, {11, 0}, {1, 0}, {1, -12}}}};
    font.glyphs['.'] = {3, {{{1, 0}}}};
    font.glyphs['i'] = {1, {{{0, 0}}}};
    return font;
}

TEST(StrokedText, SizeZeroIsTheDesignSizeAndSizeNIsNMinusOneThirds) {
    const StrokedFont font = BoxFont();
    struct Case {
        int size, capHeight;
    };
    const Case cases[] = {{0, 12}, {1, 4},  {2, 4},   {3, 8},   {4, 12},  {5, 16},
                          {6, 20}, {7, 24}, {10, 36}, {-3, 12}, {11, 36}, {1000, 36}};
    for (const Case& c : cases) {
        EXPECT_EQ(StrokedCapHeight(font, c.size), c.capHeight) << "size " << c.size;
        EXPECT_EQ(StrokedTextWidth(font, "HH", c.size), 2 * c.capHeight) << "size " << c.size;
    }
    for (int size = 2; size < 10; ++size)
        EXPECT_LT(StrokedCapHeight(font, size), StrokedCapHeight(font, size + 1));
}

TEST(StrokedText, JustificationPlacesTheOrigin) {
    const StrokedFont font = BoxFont();  // "HH" at size 0: 24 wide, caps 12, ascent 18, descent 6
    struct Case {
        int h, v, originX, baseline;
    };
    const Case cases[] = {
        {kLeftText, kTopText, 100, 68},    {kCenterText, kCenterText, 88, 56},
        {kRightText, kBottomText, 76, 44}, {kLeftText, kBottomText, 100, 44},
        {kRightText, kTopText, 76, 68},    {kCenterText, kTopText, 88, 68},
    };
    for (const Case& c : cases) {
        int originX = 0, baseline = 0;
        StrokedTextOrigin(font, "HH", 0, 100, 50, c.h, c.v, originX, baseline);
        EXPECT_EQ(originX, c.originX) << c.h << "/" << c.v;
        EXPECT_EQ(baseline, c.baseline) << c.h << "/" << c.v;
    }
}

TEST(StrokedText, CentredTextIsDrawnAroundItsPoint) {
    const StrokedFont font = BoxFont();
    for (int size : {0, 5, 6}) {
        int originX = 0, baseline = 0;
        StrokedTextOrigin(font, "HHH", size, 320, 240, kCenterText, kCenterText, originX, baseline);
        int left = 1 << 20, right = -left, top = 1 << 20, bottom = -top;
        for (const StrokedLine& l : StrokedTextLines(font, originX, baseline, "HHH", size)) {
            left = std::min({left, l.x1, l.x2}), right = std::max({right, l.x1, l.x2});
            top = std::min({top, l.y1, l.y2}), bottom = std::max({bottom, l.y1, l.y2});
        }
        EXPECT_NEAR((left + right) / 2.0, 320, 1.0) << "size " << size;
        EXPECT_NEAR((top + bottom) / 2.0, 240, 1.0) << "size " << size;
        EXPECT_EQ(bottom - top, StrokedCapHeight(font, size)) << "size " << size;
    }
}

TEST(StrokedText, GlyphsArePlacedFromTheSumOfAdvancesSoWidthAndPositionsAgree) {
    const StrokedFont font = BoxFont();
    // Nine one-unit advances at 4/3 are 12 pixels, not nine times a rounded 1.33.
    EXPECT_EQ(StrokedTextWidth(font, "iiiiiiiii", 5), 12);
    std::vector<StrokedLine> lines = StrokedTextLines(font, 10, 20, "iiiiiiiii", 5);
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines.back().x1, 10 + 11);  // 8 units in: 10.67 pixels, rounded
    // A single point is a line from the point to itself, on the baseline.
    lines = StrokedTextLines(font, 10, 20, "H.", 0);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines.back().x1, 10 + 13);
    EXPECT_EQ(lines.back().x2, 10 + 13);
    EXPECT_EQ(lines.back().y1, 20);
    EXPECT_EQ(lines.back().y2, 20);
}

TEST(StrokedText, CharactersWithoutStrokesOnlyAdvance) {
    const StrokedFont font = BoxFont();
    EXPECT_TRUE(StrokedTextLines(font, 0, 100, "\x01\x02\xB0", 6).empty());
    EXPECT_EQ(StrokedTextLines(font, 0, 100, "\x01H", 0).front().x1,
              StrokedTextLines(font, 0, 100, "H", 0).front().x1);
}

TEST(StrokedText, DrawingPutsTheColourOnTheStrokesAndClipsAtTheEdges) {
    const StrokedFont font = BoxFont();
    pc::machine.video.pixels.fill(0);
    // Box from (-4, -7) to (6, 5): only its lower right part is on the screen.
    DrawStrokedText(font, -5, 5, "H", 0, 14);
    auto at = [](int x, int y) {
        return pc::machine.video.pixels[static_cast<std::size_t>(y * pc::kScreenWidth + x)];
    };
    EXPECT_EQ(at(0, 5), 14);
    EXPECT_EQ(at(6, 5), 14);
    EXPECT_EQ(at(6, 0), 14);
    EXPECT_EQ(at(3, 3), 0);
    EXPECT_EQ(at(7, 5), 0);
    EXPECT_EQ(at(0, 6), 0);
    // Far off the screen: nothing drawn, nothing written out of bounds.
    DrawStrokedText(font, 100000, -100000, "HHHH", 10, 3);
    DrawStrokedText(font, 630, 475, "HHHH", 10, 3);
    EXPECT_EQ(at(639, 475), 3);
}

}  // namespace
