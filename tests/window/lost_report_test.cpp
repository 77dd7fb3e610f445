/*
 * Has WriteLostReport write to a fresh pc::Video and reads the result back, from the cells and
 * cursor in text mode and from the pixels in graphics mode.
 */
#include "hosts/window/lost_report.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/fonts/bitmap_fonts.h"

namespace {

std::string Row(const pc::Video& video, int row) {
    std::string text;
    for (int column = 0; column < pc::kTextColumns; ++column)
        text += static_cast<char>(video.cells[row * pc::kTextColumns + column].character);
    // On a row of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is
    // empty.
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

TEST(LostReport, TextGoesOnTheLineAfterTheCursorAndScrollsAtTheBottom) {
    auto video = std::make_unique<pc::Video>();
    video->cursorRow = 3;
    video->cursorColumn = 12;  // a prompt's entry in progress
    window::WriteLostReport(*video, "The server went away.");
    EXPECT_EQ(Row(*video, 4), "The server went away.");
    EXPECT_EQ(video->cursorRow, 5);
    EXPECT_EQ(video->cursorColumn, 0);

    video->cells[1 * pc::kTextColumns].character = 'x';
    // From row 24 the text would land on row 25, past the last, so the screen must move up one
    // row.
    video->cursorRow = 24;
    video->cursorColumn = 5;
    window::WriteLostReport(*video, "again");
    EXPECT_EQ(Row(*video, 0), "x");  // row 1 moved up
    EXPECT_EQ(Row(*video, 24), "again");
}

TEST(LostReport, GraphicsDrawTheLineInTheSmallFontAtTheTopLeft) {
    auto video = std::make_unique<pc::Video>();
    video->mode = pc::VideoMode::Graphics;
    video->pixels.fill(3);
    const std::string line(100, 'A');  // longer than the 80 glyphs a row holds
    window::WriteLostReport(*video, line);
    // Column 632 is 79 * 8, the 80th glyph. Bit 7 is its leftmost pixel, and clear bits must give
    // 0, not the 3 underneath.
    for (int y = 0; y < 8; ++y) {
        const std::uint8_t bits = fonts::kGlyphs8x8['A' * 8 + y];
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(video->pixels[y * pc::kScreenWidth + 632 + x],
                      (bits >> (7 - x)) & 1 ? 15 : 0);
    }
    EXPECT_EQ(video->pixels[8 * pc::kScreenWidth], 3);  // below the line, the picture stays
}

}  // namespace
