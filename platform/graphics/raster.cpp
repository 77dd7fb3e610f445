#include "platform/graphics/raster.h"

#include <algorithm>
#include <cstdlib>

#include "platform/devices/machine.h"

namespace {

std::uint8_t* Row(int y) {
    return pc::machine.video.pixels.data() + static_cast<std::ptrdiff_t>(y) * pc::kScreenWidth;
}

}  // namespace

void RasterPixel(int x, int y, std::uint8_t colour) {
    if (x < 0 || y < 0 || x >= pc::kScreenWidth || y >= pc::kScreenHeight) return;
    Row(y)[x] = colour;
}

void RasterSolidLine(int x1, int y1, int x2, int y2, std::uint8_t colour) {
    RasterPatternLine(x1, y1, x2, y2, colour, 0xFFFF);
}

void RasterPatternLine(int x1, int y1, int x2, int y2, std::uint8_t colour, std::uint16_t pattern) {
    // Bit 15 of the pattern falls on the first point, bit 14 on the next, and so on around; a
    // clipped line keeps the phase it would have had on an endless screen.
    auto on = [pattern](long step) { return (pattern >> (15 - (step & 15))) & 1; };

    if (y1 == y2) {
        if (y1 < 0 || y1 >= pc::kScreenHeight) return;
        const int step = x2 >= x1 ? 1 : -1;
        const int from = std::max(std::min(x1, x2), 0);
        const int to = std::min(std::max(x1, x2), pc::kScreenWidth - 1);
        if (from > to) return;
        std::uint8_t* row = Row(y1);
        if (pattern == 0xFFFF) {
            std::fill(row + from, row + to + 1, colour);
            return;
        }
        // One mask byte per pixel of a 16-pixel chunk, phased so mask[0] falls on `from`; each
        // chunk is then a plain select the compiler vectorises.
        std::uint8_t mask[16];
        for (int i = 0; i < 16; ++i)
            mask[i] = on(static_cast<long>(from + i - x1) * step) ? 0xFF : 0;
        int x = from;
        for (; x + 16 <= to + 1; x += 16)
            for (int i = 0; i < 16; ++i)
                row[x + i] =
                    static_cast<std::uint8_t>((colour & mask[i]) | (row[x + i] & ~mask[i]));
        for (int i = 0; x <= to; ++x, ++i)
            row[x] = static_cast<std::uint8_t>((colour & mask[i]) | (row[x] & ~mask[i]));
        return;
    }
    if (x1 == x2) {
        if (x1 < 0 || x1 >= pc::kScreenWidth) return;
        const int step = y2 >= y1 ? 1 : -1;
        const int from = std::max(std::min(y1, y2), 0);
        const int to = std::min(std::max(y1, y2), pc::kScreenHeight - 1);
        for (int y = from; y <= to; ++y)
            if (on(static_cast<long>(y - y1) * step)) Row(y)[x1] = colour;
        return;
    }

    // Any other slope: walk the whole line and keep the points that fall on the screen.
    const int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
    const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    int err = dx - dy;
    int x = x1, y = y1;
    for (long step = 0;; ++step) {
        if (on(step)) RasterPixel(x, y, colour);
        if (x == x2 && y == y2) break;
        const int e2 = 2 * err;
        if (e2 > -dy) {
            err -= dy;
            x += sx;
        }
        if (e2 < dx) {
            err += dx;
            y += sy;
        }
    }
}
