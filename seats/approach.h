// The way to a rival pixel by pixel. The coarse grid takes a fast trail, dotted as it is, for a
// wall and so believes two players apart who are not; a distance map over the free pixels finds
// the gaps and leads through them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/devices/video.h"

namespace seats {

// What an unreachable pixel's distance reads.
inline constexpr std::uint16_t kUnreached = 0xFFFF;

// Maps, for every free pixel, the steps from (x, y) to it through free pixels. Each seat has a
// map of its own.
void MapDistancesFrom(int seat, const pc::Video& video, int x, int y);
// From `seat`'s last map; kUnreached off the screen.
std::uint16_t DistanceTo(int seat, int x, int y);

// The seats' maps as bytes: a bot reads its map for many ticks after it made it, so the maps are
// part of the seats' state (SaveSeats).
std::span<std::byte> MapBytes();

}  // namespace seats
