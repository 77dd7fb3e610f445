/*
 * Puts one line straight into the video memory in the way the current mode shows text: as cells on
 * the next free row in text mode, or as 8x8 glyphs over the top eight pixel rows in graphics mode.
 * Either way the line is cut at the right edge and the rest of its row is blanked.
 */
#include "hosts/window/lost_report.h"

#include <algorithm>

#include "platform/fonts/bitmap_fonts.h"

namespace window {
namespace {

constexpr std::uint8_t kWhite = 15;

void WriteTextRow(pc::Video& video, std::string_view line) {
    // A cursor past column 0 means its row is in use: with 25 rows, row 24 and column 5 give 25,
    // so the text scrolls and the line lands on 24.
    int row = video.cursorRow + (video.cursorColumn != 0 ? 1 : 0);
    const int rows = video.TextRows();
    if (row >= rows) {
        // Scrolled up one row, as the console scrolls.
        std::copy(video.cells.begin() + pc::kTextColumns,
                  video.cells.begin() + rows * pc::kTextColumns, video.cells.begin());
        row = rows - 1;
    }
    for (int column = 0; column < pc::kTextColumns; ++column) {
        const char ch = column < static_cast<int>(line.size()) ? line[column] : ' ';
        video.cells[row * pc::kTextColumns + column] = {static_cast<std::uint8_t>(ch), 0x07};
    }
    video.cursorRow = std::min(row + 1, rows - 1);
    video.cursorColumn = 0;
}

void DrawGraphicsRow(pc::Video& video, std::string_view line) {
    constexpr int kGlyph = 8;
    const int count = std::min<int>(static_cast<int>(line.size()), pc::kScreenWidth / kGlyph);
    for (int y = 0; y < kGlyph; ++y) {
        for (int x = 0; x < pc::kScreenWidth; ++x) {
            const int index = x / kGlyph;
            std::uint8_t bits = 0;
            if (index < count)
                bits = fonts::kGlyphs8x8[static_cast<std::uint8_t>(line[index]) * kGlyph + y];
            // Bit 7 is the leftmost pixel: x = 10 is column 2 of the second glyph, so bit 5.
            const bool on = (bits >> (7 - x % kGlyph)) & 1;
            // Index 0 shows the background colour; the palette's 15 is white unless the program
            // changed it, and black is drawn as the background.
            video.pixels[y * pc::kScreenWidth + x] = on ? kWhite : 0;
        }
    }
}

}  // namespace

void WriteLostReport(pc::Video& video, std::string_view line) {
    if (video.mode == pc::VideoMode::Graphics)
        DrawGraphicsRow(video, line);
    else
        WriteTextRow(video, line);
}

}  // namespace window
