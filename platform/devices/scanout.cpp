#include "platform/devices/scanout.h"

#include "platform/fonts/bitmap_fonts.h"

namespace pc {

namespace {

void ScanOutGraphics(const Video& video, Picture& out) {
    out.width = kScreenWidth;
    out.height = kScreenHeight;
    out.pixels.resize(static_cast<std::size_t>(kScreenWidth * kScreenHeight));
    std::array<Rgb, 16> shown = video.palette;
    shown[0] = video.palette[video.backgroundColour & 15];
    for (std::size_t i = 0; i < out.pixels.size(); ++i)
        out.pixels[i] = shown[video.pixels[i] & 15];
}

void ScanOutText(const Video& video, Picture& out, bool cursorOn) {
    const int glyphHeight = video.GlyphHeight();
    const int rows = video.TextRows();
    const std::uint8_t* glyphs =
        glyphHeight == 8 ? fonts::kGlyphs8x8.data() : fonts::kGlyphs8x16.data();
    out.width = kTextColumns * 8;
    out.height = rows * glyphHeight;
    out.pixels.resize(static_cast<std::size_t>(out.width * out.height));
    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < kTextColumns; ++col) {
            const TextCell cell = video.cells[static_cast<std::size_t>(row * kTextColumns + col)];
            const Rgb fg = video.palette[cell.attribute & 15];
            const Rgb bg = video.palette[(cell.attribute >> 4) & 7];
            const bool cursorHere = cursorOn && row == video.cursorRow && col == video.cursorColumn;
            for (int line = 0; line < glyphHeight; ++line) {
                unsigned bits = glyphs[cell.character * glyphHeight + line];
                // The cursor is the bottom two scan lines of its cell.
                if (cursorHere && line >= glyphHeight - 2) bits = 0xFF;
                Rgb* dst = &out.pixels[static_cast<std::size_t>(
                    (row * glyphHeight + line) * out.width + col * 8)];
                for (int x = 0; x < 8; ++x)
                    dst[x] = (bits & (0x80u >> x)) ? fg : bg;
            }
        }
    }
}

}  // namespace

void ScanOut(const Video& video, Picture& out, bool cursorOn) {
    if (video.mode == VideoMode::Graphics)
        ScanOutGraphics(video, out);
    else
        ScanOutText(video, out, cursorOn);
}

}  // namespace pc
