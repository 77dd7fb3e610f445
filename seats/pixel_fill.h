// Planning pixel by pixel, for tight space: where the coarse grid sees no way on, or a player
// has a region to itself and must fill it as slowly and tightly as it can.
#pragma once

#include <span>

#include "platform/devices/video.h"
#include "seats/seat_keys.h"

namespace seats {

struct Head {
    int x = 0, y = 0;
    Heading heading = kUp;
    int speed = 1;
};

// Whether a cycle at `head` turning to `d` lands safely for the next `ticks` ticks. Only the
// landing pixels count: at speed 2 the skipped pixel is neither tested nor drawn.
bool SafeFor(const pc::Video& video, Head head, Heading d, int ticks);

// The heading among `allowed` that leaves the most space to run in (up to `limit` pixels),
// hugging walls and trails on a tie. Nothing when every heading crashes at once.
struct FillChoice {
    Heading heading = kUp;
    int space = 0;
    bool found = false;
};
FillChoice ChooseByFill(const pc::Video& video, Head head, std::span<const Heading> allowed,
                        int limit);

}  // namespace seats
