/*
 * Turns the simulated video memory into an RGB picture, row by row. ScanOutRows sizes the picture
 * for the current mode, clips the requested rows to it and hands each one to the graphics or the
 * text renderer; ScanOut does the same for the whole picture. The video state is only read here.
 */
#include "platform/devices/scanout.h"

#include <algorithm>

#include "platform/fonts/bitmap_fonts.h"

namespace pc {

namespace {

void Size(const Video& video, Picture& out) {
    out.width = video.mode == VideoMode::Graphics ? kScreenWidth : kTextColumns * 8;
    out.height =
        video.mode == VideoMode::Graphics ? kScreenHeight : video.TextRows() * video.GlyphHeight();
    // Both kinds of mode are 640 pixels wide, so when the height changes the rows that remain keep
    // their place, and added rows start black.
    out.pixels.resize(static_cast<std::size_t>(out.width * out.height));
}

void ScanOutGraphicsRow(const Video& video, Picture& out, int y) {
    std::array<Rgb, 16> shown = video.palette;
    // Only index 0 is redirected: with backgroundColour 1, pixels holding 0 and pixels holding 1
    // both show palette[1].
    shown[0] = video.palette[video.backgroundColour & 15];
    const std::uint8_t* src = &video.pixels[static_cast<std::size_t>(y * kScreenWidth)];
    Rgb* dst = &out.pixels[static_cast<std::size_t>(y * out.width)];
    for (int x = 0; x < kScreenWidth; ++x)
        dst[x] = shown[src[x] & 15];
}

void ScanOutTextRow(const Video& video, Picture& out, bool cursorOn, int y) {
    const int glyphHeight = video.GlyphHeight();
    const std::uint8_t* glyphs =
        glyphHeight == 8 ? fonts::kGlyphs8x8.data() : fonts::kGlyphs8x16.data();
    const int row = y / glyphHeight;
    const int line = y % glyphHeight;
    Rgb* dst = &out.pixels[static_cast<std::size_t>(y * out.width)];
    for (int col = 0; col < kTextColumns; ++col) {
        const TextCell cell = video.cells[static_cast<std::size_t>(row * kTextColumns + col)];
        const Rgb fg = video.palette[cell.attribute & 15];
        // The mask drops the attribute's top bit: 0x9F gives background 1 and foreground 15.
        const Rgb bg = video.palette[(cell.attribute >> 4) & 7];
        unsigned bits = glyphs[cell.character * glyphHeight + line];
        // The cursor is the bottom two scan lines of its cell.
        const bool cursorHere = cursorOn && row == video.cursorRow && col == video.cursorColumn;
        if (cursorHere && line >= glyphHeight - 2) bits = 0xFF;
        for (int x = 0; x < 8; ++x)
            dst[col * 8 + x] = (bits & (0x80u >> x)) ? fg : bg;
    }
}

}  // namespace

void ScanOutRows(const Video& video, Picture& out, bool cursorOn, int firstRow, int endRow) {
    Size(video, out);
    firstRow = std::max(firstRow, 0);
    endRow = std::min(endRow, out.height);
    for (int y = firstRow; y < endRow; ++y) {
        if (video.mode == VideoMode::Graphics)
            ScanOutGraphicsRow(video, out, y);
        else
            ScanOutTextRow(video, out, cursorOn, y);
    }
}

void ScanOut(const Video& video, Picture& out, bool cursorOn) {
    // The graphics height covers both cases, as ScanOutRows cuts it to 400 in text modes.
    ScanOutRows(video, out, cursorOn, 0, kScreenHeight);
}

}  // namespace pc
