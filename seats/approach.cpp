/*
 * Flood-fills the screen breadth first from one pixel, so that each pixel reached gets its fewest
 * steps in the four directions. MapDistancesFrom replaces one seat's map, DistanceTo reads it and
 * MapBytes exposes all the maps for saving.
 */
#include "seats/approach.h"

#include <array>

#include "seats/arena_view.h"

namespace seats {

namespace {

// The maps, rebuilt now and then; the program has one thread.
struct Maps {
    // Indexed by seat - 1. Until a seat's map is made or restored, its zeros read as distance 0,
    // not as kUnreached.
    std::array<std::array<std::uint16_t, kPixels>, kSeatCount> distance{};
    // Scratch space shared by the seats. A pixel is marked when it is queued, so it enters at most
    // once and kPixels places are enough.
    std::array<std::int32_t, kPixels> queue{};
};
Maps maps;

}  // namespace

void MapDistancesFrom(int seat, const pc::Video& video, int x, int y) {
    auto& distance = maps.distance[static_cast<std::size_t>(seat - 1)];
    distance.fill(kUnreached);
    if (!OnScreen(x, y)) return;
    int head = 0, tail = 0;
    const int start = y * pc::kScreenWidth + x;
    // The start is not tested with Deadly, so a map can begin on a trail pixel.
    distance[static_cast<std::size_t>(start)] = 0;
    maps.queue[static_cast<std::size_t>(tail++)] = start;
    while (head < tail) {
        const int p = maps.queue[static_cast<std::size_t>(head++)];
        const int px = p % pc::kScreenWidth, py = p / pc::kScreenWidth;
        const auto next = static_cast<std::uint16_t>(distance[static_cast<std::size_t>(p)] + 1);
        for (int d = 0; d < 4; ++d) {
            const int nx = px + kDx[d], ny = py + kDy[d];
            if (Deadly(video, nx, ny)) continue;
            const auto n = static_cast<std::size_t>(ny * pc::kScreenWidth + nx);
            if (distance[n] != kUnreached) continue;
            distance[n] = next;
            maps.queue[static_cast<std::size_t>(tail++)] = static_cast<std::int32_t>(n);
        }
    }
}

std::uint16_t DistanceTo(int seat, int x, int y) {
    return OnScreen(x, y) ? maps.distance[static_cast<std::size_t>(seat - 1)]
                                         [static_cast<std::size_t>(y * pc::kScreenWidth + x)]
                          : kUnreached;
}

std::span<std::byte> MapBytes() {
    return std::as_writable_bytes(std::span(maps.distance));
}

}  // namespace seats
