/*
 * Picks a heading by counting free pixels on the screen itself. ChooseByFill takes one step along
 * each allowed heading, measures the space from there with Flood and breaks ties with Hug, while
 * SafeFor separately checks a straight run. The fills share one static scratch area, so two must
 * never run at once.
 */
#include "seats/pixel_fill.h"

#include <array>
#include <cstdint>

#include "seats/arena_view.h"

namespace seats {

namespace {

// A pixel is visited when its stamp equals the current generation, so raising the generation
// empties the set without clearing the array.
struct Scratch {
    std::array<std::uint32_t, kPixels> stamp{};
    std::array<std::int32_t, kPixels> queue{};
    std::uint32_t generation = 0;
};
Scratch scratch;

// Free pixels reachable from (x, y), 4-connected, not counting `avoid`, up to `limit`.
int Flood(const pc::Video& video, int x, int y, int avoid, int limit) {
    // When the counter wraps to 0, old stamps could match again, so they are cleared and counting
    // restarts at 1.
    if (++scratch.generation == 0) {
        scratch.stamp.fill(0);
        scratch.generation = 1;
    }
    const std::uint32_t gen = scratch.generation;
    int head = 0, tail = 0;
    const int start = y * pc::kScreenWidth + x;
    scratch.stamp[static_cast<std::size_t>(start)] = gen;
    // Stamped but never queued, so the fill neither counts this pixel nor passes through it.
    scratch.stamp[static_cast<std::size_t>(avoid)] = gen;
    scratch.queue[static_cast<std::size_t>(tail++)] = start;
    // The limit is tested once per dequeued pixel, so the result can pass it slightly: limit 2
    // with four open neighbours returns 5.
    while (head < tail && tail < limit) {
        const int p = scratch.queue[static_cast<std::size_t>(head++)];
        const int px = p % pc::kScreenWidth, py = p / pc::kScreenWidth;
        for (int d = 0; d < 4; ++d) {
            const int nx = px + kDx[d], ny = py + kDy[d];
            if (Deadly(video, nx, ny)) continue;
            const int n = ny * pc::kScreenWidth + nx;
            if (scratch.stamp[static_cast<std::size_t>(n)] == gen) continue;
            scratch.stamp[static_cast<std::size_t>(n)] = gen;
            scratch.queue[static_cast<std::size_t>(tail++)] = n;
        }
    }
    return tail;
}

// Leaves out the side it came from, so the count runs from 0 to 3.
int Hug(const pc::Video& video, int x, int y, Heading from) {
    int walls = 0;
    for (int d = 0; d < 4; ++d)
        if (d != Reverse(from) && Deadly(video, x + kDx[d], y + kDy[d])) ++walls;
    return walls;
}

}  // namespace

bool SafeFor(const pc::Video& video, Head head, Heading d, int ticks) {
    int x = head.x, y = head.y;
    for (int t = 0; t < ticks; ++t) {
        x += kDx[d] * head.speed;
        y += kDy[d] * head.speed;
        if (Deadly(video, x, y)) return false;
    }
    return true;
}

FillChoice ChooseByFill(const pc::Video& video, Head head, std::span<const Heading> allowed,
                        int limit) {
    FillChoice best;
    int bestHug = -1;
    for (Heading d : allowed) {
        const int x = head.x + kDx[d] * head.speed, y = head.y + kDy[d] * head.speed;
        if (Deadly(video, x, y)) continue;
        const int space = Flood(video, x, y, head.y * pc::kScreenWidth + head.x, limit);
        const int hug = Hug(video, x, y, d);
        // Both comparisons are strict, so on a full tie the heading listed earlier in `allowed`
        // stays.
        const bool better =
            !best.found || space > best.space || (space == best.space && hug > bestHug);
        if (better) {
            best = {d, space, true};
            bestHug = hug;
        }
    }
    return best;
}

}  // namespace seats
