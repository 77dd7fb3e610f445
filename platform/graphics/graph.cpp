/*
 * Keeps the current drawing settings in one struct and turns drawing calls into colour indices in
 * the simulated machine's video memory. InitGraph has to succeed first, because the other drawing
 * calls go through RequireOpen. Lines and single pixels pass to the raster functions, while text
 * takes either the bitmap glyphs or a stroked font, depending on the last SetTextStyle.
 */
#include "platform/graphics/graph.h"

#include <span>
#include <string>
#include <type_traits>

#include "platform/console/console.h"
#include "platform/devices/machine.h"
#include "platform/fonts/bitmap_fonts.h"
#include "platform/graphics/driver_file.h"
#include "platform/graphics/raster.h"
#include "platform/graphics/stroked_font.h"
#include "platform/host.h"
#include "platform/saved_state.h"

namespace {

// The graphics kernel's settings: every one stays until it is set again.
struct GraphState {
    bool open = false;
    std::uint8_t colour = 15;
    int lineStyle = kSolidLine;
    // Takes effect only while lineStyle is kUserBitLine, though SetLineStyle stores it with any
    // style.
    std::uint16_t userPattern = 0xFFFF;
    int thickness = kNormalWidth;
    int font = kDefaultFont;
    int direction = kHorizontalDirection;
    int size = 1;
    int hJustify = kLeftText;
    int vJustify = kTopText;
};

GraphState graph;
// GraphStateBytes exposes this struct as raw bytes, so a member such as std::string would make
// copying them invalid.
static_assert(std::is_trivially_copyable_v<GraphState>);

// Any operation on a surface that never opened ends the program, as the kernel does.
void RequireOpen() {
    if (graph.open) return;
    WriteStopReport("BGI Error: Graphics not initialized (use InitGraph)\r\n");
    host::Exit(1);
}

std::uint8_t ColourIndex(int colour) {
    // Keeps the low four bits, so the index always fits the 16-entry palette: 17 becomes 1 and -1
    // becomes 15.
    return static_cast<std::uint8_t>(colour & 15);
}

// The highest bit falls on the line's first pixel. 0xCCCC draws two and skips two; 0xF8F8 draws
// five and skips three; 0xFC78 draws six, skips three, draws four and skips three.
std::uint16_t LinePattern() {
    switch (graph.lineStyle) {
        case kSolidLine:
            return 0xFFFF;
        case kDottedLine:
            return 0xCCCC;
        case kCenterLine:
            return 0xFC78;
        case kDashedLine:
            return 0xF8F8;
        default:
            return graph.userPattern;
    }
}

// With size 2, three characters are 48 pixels wide. At x = 320, centring starts them at 320 - 24 +
// 1 = 297, and right justification at 273, so that the last column falls on 320 itself.
void DrawBitmapText(int x, int y, std::string_view text) {
    const int scale = graph.size;
    const int width = 8 * scale * static_cast<int>(text.size());
    const int height = 8 * scale;
    // Centred text sits one pixel right of the exact half, as the kernel places it.
    int left = x, top = y;
    if (graph.hJustify == kCenterText) left = x - width / 2 + 1;
    if (graph.hJustify == kRightText) left = x - width + 1;
    if (graph.vJustify == kCenterText) top = y - height / 2;
    if (graph.vJustify == kBottomText) top = y - height + 1;

    for (std::size_t i = 0; i < text.size(); ++i) {
        // Without the cast, characters above 127 would index before the table wherever char is
        // signed.
        const std::size_t glyph = static_cast<unsigned char>(text[i]) * 8u;
        const int cellLeft = left + static_cast<int>(i) * 8 * scale;
        for (int row = 0; row < 8; ++row) {
            const unsigned bits = fonts::kGlyphs8x8[glyph + static_cast<std::size_t>(row)];
            if (bits == 0) continue;
            for (int col = 0; col < 8; ++col) {
                // Clear bits write nothing, so the picture shows through between the strokes of a
                // glyph.
                if (!(bits & (0x80u >> col))) continue;
                for (int dy = 0; dy < scale; ++dy)
                    for (int dx = 0; dx < scale; ++dx)
                        RasterPixel(cellLeft + col * scale + dx, top + row * scale + dy,
                                    graph.colour);
            }
        }
    }
}

}  // namespace

// The incoming driver and mode values are not read; both are only written back. On failure the
// settings and the screen stay as they were, because nothing is touched until the driver file has
// been parsed.
void InitGraph(std::int16_t& driver, std::int16_t& mode, std::string_view path) {
    std::string name(path);
    if (!name.empty() && name.back() != '/') name += '/';
    name += kDriverFileName;
    const auto bytes = host::ReadFile(name);
    const auto info = bytes ? ParseDriverFile(*bytes) : std::nullopt;
    if (!info) {
        driver = bytes ? -4 : -3;  // invalid driver file : driver file not found
        mode = 0;
        return;
    }
    // A fresh struct drops the settings of an earlier session before the surface is marked open.
    graph = GraphState{};
    graph.open = true;
    pc::Video& video = pc::machine.video;
    video.palette = info->palette;
    video.backgroundColour = 0;
    video.pixels.fill(0);
    video.mode = pc::VideoMode::Graphics;
    driver = 9;  // VGA
    mode = 2;    // 640x480, 16 colours
}

// Blanks the text cells but leaves the pixels and background colour, which InitGraph resets on the
// next opening.
void CloseGraph() {
    RequireOpen();
    graph.open = false;
    pc::Video& video = pc::machine.video;
    video.mode = pc::VideoMode::Text80x25;
    video.cells.fill(pc::TextCell{});
    video.cursorColumn = 0;
    video.cursorRow = 0;
    video.palette = pc::kDefaultPalette;
}

void ClearDevice() {
    RequireOpen();
    pc::machine.video.pixels.fill(0);
}

void SetBkColor(int colour) {
    RequireOpen();
    // No pixel is rewritten: those holding index 0 change colour when the picture is next
    // rendered.
    pc::machine.video.backgroundColour = ColourIndex(colour);
}

void SetColor(int colour) {
    RequireOpen();
    graph.colour = ColourIndex(colour);
}

int GetColor() {
    RequireOpen();
    return graph.colour;
}

// One bad style or thickness rejects the whole call and keeps all three old values. Thicknesses 0
// and 2 are accepted, but Line draws them one pixel wide.
void SetLineStyle(int style, std::uint16_t pattern, int thickness) {
    RequireOpen();
    if (style < kSolidLine || style > kUserBitLine) return;
    if (thickness != kNormalWidth && thickness != kThickWidth && thickness != 0 && thickness != 2)
        return;
    graph.lineStyle = style;
    graph.userPattern = pattern;
    graph.thickness = thickness;
}

void Line(int x1, int y1, int x2, int y2) {
    RequireOpen();
    const std::uint16_t pattern = LinePattern();
    RasterPatternLine(x1, y1, x2, y2, graph.colour, pattern);
    if (graph.thickness != kThickWidth) return;
    // A thick line adds its two neighbours across its main direction.
    const int dx = x2 > x1 ? x2 - x1 : x1 - x2;
    const int dy = y2 > y1 ? y2 - y1 : y1 - y2;
    // From (10, 10) to (50, 20), dx = 40 exceeds dy = 10, so the copies lie one row above and one
    // below. An exact diagonal also shifts by rows.
    const int ox = dx >= dy ? 0 : 1;
    const int oy = dx >= dy ? 1 : 0;
    RasterPatternLine(x1 - ox, y1 - oy, x2 - ox, y2 - oy, graph.colour, pattern);
    RasterPatternLine(x1 + ox, y1 + oy, x2 + ox, y2 + oy, graph.colour, pattern);
}

void PutPixel(int x, int y, int colour) {
    RequireOpen();
    RasterPixel(x, y, ColourIndex(colour));
}

int GetPixel(int x, int y) {
    RequireOpen();
    // Off-screen points read as 0, the same value as a background pixel.
    if (x < 0 || y < 0 || x >= pc::kScreenWidth || y >= pc::kScreenHeight) return 0;
    return pc::machine.video.pixels[static_cast<std::size_t>(y * pc::kScreenWidth + x)];
}

void SetTextStyle(int font, int direction, int size) {
    RequireOpen();
    // Set before the font is tried, so the direction is kept even when the font falls back.
    graph.direction = direction;
    if (font != kDefaultFont && LoadStrokedFont(font) == nullptr) {
        // A font that cannot be read falls back to the bitmap font at size 1.
        graph.font = kDefaultFont;
        graph.size = 1;
        return;
    }
    graph.font = font;
    // Only the bitmap font has its size raised to 1, since a scale of 0 or less would draw
    // nothing; a stroked font keeps the size given.
    graph.size = font == kDefaultFont && size <= 0 ? 1 : size;
}

// The two values change together or not at all: one out of range leaves both as they were.
void SetTextJustify(int horizontal, int vertical) {
    RequireOpen();
    if (horizontal < kLeftText || horizontal > kRightText) return;
    if (vertical < kBottomText || vertical > kTopText) return;
    graph.hJustify = horizontal;
    graph.vJustify = vertical;
}

void OutTextXY(int x, int y, std::string_view text) {
    RequireOpen();
    if (graph.font == kDefaultFont) {
        DrawBitmapText(x, y, text);
        return;
    }
    // The settings hold the font's number rather than a pointer, so the font is looked up again on
    // each call.
    const StrokedFont* font = LoadStrokedFont(graph.font);
    if (font == nullptr) return;
    int originX = x, baseline = y;
    StrokedTextOrigin(*font, text, graph.size, x, y, graph.hJustify, graph.vJustify, originX,
                      baseline);
    DrawStrokedText(*font, originX, baseline, text, graph.size, graph.colour);
}

// The span is a writable view of the live settings, not a copy. Bytes written through it take
// effect at once and bypass the setters' range checks, and their layout follows the order and
// types of the struct's fields.
std::span<std::byte> GraphStateBytes() {
    return std::as_writable_bytes(std::span(&graph, 1));
}
