#include <gtest/gtest.h>

#include <string>

#include "hosts/headless/headless.h"
#include "platform/devices/machine.h"
#include "platform/graphics/graph.h"
#include "tests/platform/program_end.h"

namespace {

class Graphics : public ::testing::Test {
  protected:
    void SetUp() override {
        headless::Start({}, {});
        std::int16_t driver = kDetect, mode = 0;
        InitGraph(driver, mode, "");
        ASSERT_GT(driver, 0) << "EGAVGA.BGI must be in the current directory";
    }
    void TearDown() override { CloseGraph(); }

    static int At(int x, int y) {
        return pc::machine.video.pixels[static_cast<std::size_t>(y * 640 + x)];
    }

    // The pixels of colour `c` as a bounding box and a count.
    struct Ink {
        int left = 640, top = 480, right = -1, bottom = -1, count = 0;
    };
    static Ink InkOf(int c) {
        Ink ink;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                if (At(x, y) == c) {
                    ink.left = std::min(ink.left, x);
                    ink.right = std::max(ink.right, x);
                    ink.top = std::min(ink.top, y);
                    ink.bottom = std::max(ink.bottom, y);
                    ++ink.count;
                }
        return ink;
    }
};

TEST_F(Graphics, LinesAreClippedToTheirVisiblePart) {
    struct Case {
        int x1, y1, x2, y2, thickness;
        int left, top, right, bottom, count;
    };
    const Case cases[] = {
        // The left wall: a thick vertical line one pixel from the edge and past the bottom.
        {1, 1, 1, 639, kThickWidth, 0, 1, 2, 479, 3 * 479},
        // A bar whose end is still left of the screen shrinks to its first point.
        {0, 7, -640, 7, kNormalWidth, 0, 7, 0, 7, 1},
        // The top wall: a thick horizontal line covers the rows above and below it.
        {1, 17, 639, 17, kThickWidth, 1, 16, 639, 18, 3 * 639},
        // The bottom wall drawn from right to left: its lower neighbour is off the screen.
        {639, 479, 1, 479, kThickWidth, 1, 478, 639, 479, 2 * 639},
        // A diagonal leaving the screen keeps only its points on it.
        {630, 470, 700, 540, kNormalWidth, 630, 470, 639, 479, 10},
    };
    for (const Case& c : cases) {
        ClearDevice();
        SetColor(15);
        SetLineStyle(kSolidLine, 0, c.thickness);
        Line(c.x1, c.y1, c.x2, c.y2);
        const Ink ink = InkOf(15);
        SCOPED_TRACE(std::to_string(c.x1) + "," + std::to_string(c.y1) + " to " +
                     std::to_string(c.x2) + "," + std::to_string(c.y2));
        EXPECT_EQ(ink.left, c.left);
        EXPECT_EQ(ink.top, c.top);
        EXPECT_EQ(ink.right, c.right);
        EXPECT_EQ(ink.bottom, c.bottom);
        EXPECT_EQ(ink.count, c.count);
    }
}

TEST_F(Graphics, DottedLinesKeepTheirPatternAndLeaveGapsUntouched) {
    SetColor(4);
    for (int x = 0; x < 640; ++x)
        PutPixel(x, 10, 2);
    SetLineStyle(kDottedLine, 0, 0);
    Line(0, 10, 15, 10);
    std::string seen;
    for (int x = 0; x < 16; ++x)
        seen += static_cast<char>('0' + At(x, 10));
    EXPECT_EQ(seen, "4422442244224422");
    // Line style never affects text.
    SetTextJustify(kLeftText, kTopText);
    OutTextXY(100, 100, std::string(1, '\xDB'));
    EXPECT_EQ(InkOf(4).count - 8, 64);
}

TEST_F(Graphics, TextJustificationPlacesFont0Text) {
    const std::string block3(3, '\xDB');  // full blocks: the glyph box is all ink
    struct Case {
        int h, v, size;
        int left, top;
    };
    const Case cases[] = {
        {kCenterText, kCenterText, 1, 100 - 4 * 3 + 1, 50 - 4},
        {kLeftText, kTopText, 1, 100, 50},
        {kCenterText, kCenterText, 2, 100 - 24 + 1, 50 - 8},
        {kLeftText, kTopText, 0, 100, 50},  // size 0 counts as 1
    };
    for (const Case& c : cases) {
        ClearDevice();
        SetColor(14);
        SetTextStyle(kDefaultFont, kHorizontalDirection, c.size);
        SetTextJustify(c.h, c.v);
        OutTextXY(100, 50, block3);
        const int scale = c.size == 0 ? 1 : c.size;
        const Ink ink = InkOf(14);
        SCOPED_TRACE("size " + std::to_string(c.size));
        EXPECT_EQ(ink.left, c.left);
        EXPECT_EQ(ink.top, c.top);
        EXPECT_EQ(ink.right - ink.left + 1, 24 * scale);
        EXPECT_EQ(ink.bottom - ink.top + 1, 8 * scale);
        EXPECT_EQ(ink.count, 24 * 8 * scale * scale);
    }
}

TEST_F(Graphics, BackgroundColourShowsThroughIndexZeroOnly) {
    PutPixel(5, 5, 3);
    SetBkColor(8);
    EXPECT_EQ(GetPixel(5, 5), 3);
    EXPECT_EQ(GetPixel(6, 5), 0);
    EXPECT_EQ(pc::machine.video.backgroundColour, 8);
    PutPixel(-1, 5, 3);  // off the screen: ignored
    PutPixel(640, 479, 3);
    EXPECT_EQ(InkOf(3).count, 1);
}

TEST(GraphicsFailure, OperationsWithoutADriverFileEndTheProgram) {
    headless::Start({}, {});
    std::int16_t driver = kDetect, mode = 0;
    InitGraph(driver, mode, "/nonexistent-folder");
    EXPECT_EQ(driver, -3);
    const ProgramEnd end = EndOf([] { SetColor(1); });
    EXPECT_EQ(end.code, 1);
    EXPECT_EQ(end.stdoutText, "BGI Error: Graphics not initialized (use InitGraph)\r\n");
    EXPECT_EQ(ConsoleRow(0).text, "BGI Error: Graphics not initialized (use InitGraph)");
}

}  // namespace
