#include "platform/graphics/raster.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "platform/devices/machine.h"

namespace {

std::uint8_t* Row(int y) {
    return pc::machine.video.pixels.data() + static_cast<std::ptrdiff_t>(y) * pc::kScreenWidth;
}

// A sloped line walked from (x1, y1) one step at a time: each step moves one pixel along the
// longer axis and, when the error term says so, one along the shorter. After k steps the shorter
// axis has moved ceil((2 k minor - major) / (2 major)) pixels, which lets a walk start and end
// anywhere along the line exactly as the whole walk would pass there.
__extension__ using Wide = __int128;

struct LineSteps {
    std::int64_t major, minor;  // lengths along the longer and shorter axes, major >= minor
    bool xMajor;
    std::int64_t first = 0, last = 0;  // the steps to walk, both included

    struct Offsets {
        std::int64_t x, y;  // pixels moved from the start along each axis
    };
    std::int64_t MinorAt(std::int64_t k) const {
        // Lines between any two int points: the products need more than 64 bits.
        const Wide num = 2 * Wide{k} * minor - major, den = 2 * Wide{major};
        return static_cast<std::int64_t>(num <= 0 ? -(-num / den) : (num + den - 1) / den);
    }
    // The walk's error term after the moves of `at`.
    std::int64_t ErrorAt(Offsets at, std::int64_t dx, std::int64_t dy) const {
        return static_cast<std::int64_t>(Wide{dx} - dy - Wide{at.x} * dy + Wide{at.y} * dx);
    }
    Offsets At(std::int64_t k) const {
        return xMajor ? Offsets{k, MinorAt(k)} : Offsets{MinorAt(k), k};
    }
};

// The first step whose offset along the shorter axis is at least `want`, in [lo, hi + 1].
std::int64_t FirstStepReaching(const LineSteps& line, std::int64_t want, std::int64_t lo,
                               std::int64_t hi) {
    ++hi;
    while (lo < hi) {
        const std::int64_t mid = lo + (hi - lo) / 2;
        if (line.MinorAt(mid) >= want)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

// The range of steps of a sloped line from (x1, y1) to (x2, y2) whose points lie on the screen;
// nothing when none does.
std::optional<LineSteps> VisibleSteps(int x1, int y1, int x2, int y2) {
    const std::int64_t dx = std::abs(static_cast<std::int64_t>(x2) - x1);
    const std::int64_t dy = std::abs(static_cast<std::int64_t>(y2) - y1);
    LineSteps line{std::max(dx, dy), std::min(dx, dy), dx >= dy};
    // Along each axis, the offsets from the start that are on the screen: [lo, hi].
    auto onScreen = [](int from, int towards, int size, std::int64_t& lo, std::int64_t& hi) {
        if (towards >= from) {
            lo = -static_cast<std::int64_t>(from);
            hi = static_cast<std::int64_t>(size) - 1 - from;
        } else {
            lo = static_cast<std::int64_t>(from) - (size - 1);
            hi = from;
        }
    };
    std::int64_t xLo, xHi, yLo, yHi;
    onScreen(x1, x2, pc::kScreenWidth, xLo, xHi);
    onScreen(y1, y2, pc::kScreenHeight, yLo, yHi);
    const std::int64_t majorLo = line.xMajor ? xLo : yLo, majorHi = line.xMajor ? xHi : yHi;
    const std::int64_t minorLo = line.xMajor ? yLo : xLo, minorHi = line.xMajor ? yHi : xHi;
    std::int64_t first = std::max<std::int64_t>(majorLo, 0);
    std::int64_t last = std::min(majorHi, line.major);
    if (first > last) return std::nullopt;
    // The shorter axis never moves back, so its visible steps are a range too.
    first = FirstStepReaching(line, minorLo, first, last);
    last = FirstStepReaching(line, minorHi + 1, first, last) - 1;
    if (first > last) return std::nullopt;
    line.first = first;
    line.last = last;
    return line;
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

    // Any other slope: the steps whose point can fall on the screen, then the usual walk over
    // just those, so a line reaching far off the screen costs no more than its visible part.
    const std::int64_t dx = std::abs(static_cast<std::int64_t>(x2) - x1);
    const std::int64_t dy = std::abs(static_cast<std::int64_t>(y2) - y1);
    const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    const std::optional<LineSteps> steps = VisibleSteps(x1, y1, x2, y2);
    if (!steps) return;
    const LineSteps::Offsets at = steps->At(steps->first);
    std::int64_t err = steps->ErrorAt(at, dx, dy);
    int x = x1 + sx * static_cast<int>(at.x), y = y1 + sy * static_cast<int>(at.y);
    for (std::int64_t step = steps->first;; ++step) {
        if (on(step)) RasterPixel(x, y, colour);
        if (step == steps->last) break;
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
