// Sloped lines are clipped to the screen before they are walked: the pixels and the dot pattern's
// phase must be exactly those of walking the whole line, however far off the screen it reaches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>

#include "platform/devices/machine.h"
#include "platform/graphics/raster.h"

namespace {

// The whole walk, every point tried against the screen: what the clipped walk must equal.
void WalkWholeLine(int x1, int y1, int x2, int y2, std::uint8_t colour, std::uint16_t pattern) {
    const std::int64_t dx = std::abs(std::int64_t{x2} - x1), dy = std::abs(std::int64_t{y2} - y1);
    const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    std::int64_t err = dx - dy;
    int x = x1, y = y1;
    for (long step = 0;; ++step) {
        if ((pattern >> (15 - (step & 15))) & 1) RasterPixel(x, y, colour);
        if (x == x2 && y == y2) break;
        const std::int64_t e2 = 2 * err;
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

TEST(RasterLine, ClippedWalkDrawsWhatTheWholeWalkDraws) {
    std::mt19937 random(20261222);
    // Ends on the screen, just off it and far off it, so that lines enter and leave by every edge.
    const int spans[][2] = {{-5, 650}, {-700, 1400}, {-30000, 30000}};
    auto& pixels = pc::machine.video.pixels;
    for (int i = 0; i < 4000; ++i) {
        const auto& span = spans[i % 3];
        std::uniform_int_distribution<int> coordinate(span[0], span[1]);
        const int x1 = coordinate(random), y1 = coordinate(random) * 3 / 4;
        const int x2 = coordinate(random), y2 = coordinate(random) * 3 / 4;
        const auto pattern = static_cast<std::uint16_t>(i % 2 ? random() : 0xFFFF);
        pixels.fill(0);
        WalkWholeLine(x1, y1, x2, y2, 1, pattern);
        const auto whole = pixels;
        pixels.fill(0);
        RasterPatternLine(x1, y1, x2, y2, 1, pattern);
        ASSERT_TRUE(pixels == whole)
            << "(" << x1 << ", " << y1 << ") to (" << x2 << ", " << y2 << ") pattern " << pattern;
    }
}

// Walked point by point, this line would take four billion steps.
TEST(RasterLine, FarEndsCostOnlyTheVisiblePart) {
    auto& pixels = pc::machine.video.pixels;
    pixels.fill(0);
    RasterSolidLine(-2'000'000'000, -2'000'000'000, 2'000'000'000, 2'000'000'000, 7);
    for (int i = 0; i < 480; ++i)
        EXPECT_EQ(pixels[static_cast<std::size_t>(i * 640 + i)], 7) << i;
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 7), 480);
}

}  // namespace
