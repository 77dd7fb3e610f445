// What the computer players know of a match: only what the screen shows. The arena is read from
// video memory at every host call; a new trail pixel in a cycle's colour is that cycle's head.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/devices/video.h"
#include "seats/seat_keys.h"

namespace seats {

// The coarse grid the players plan on: cells of 4 by 4 pixels, blocked when any pixel in them is
// lethal, with a ring of blocked cells round the screen so that fills need no bounds checks.
inline constexpr int kCell = 4;
inline constexpr int kGridWidth = pc::kScreenWidth / kCell + 2;
inline constexpr int kGridHeight = pc::kScreenHeight / kCell + 2;
inline constexpr int kGridCells = kGridWidth * kGridHeight;
inline constexpr int kPixels = pc::kScreenWidth * pc::kScreenHeight;

// The arena is wiped every this many ticks.
inline constexpr int kWipePeriod = 1920;

// A cycle as seen from the picture.
struct SeenCycle {
    bool seen = false;   // it has drawn in this match: it takes part
    bool alive = false;  // it drew in the last tick it could be seen in
    int x = 0, y = 0;    // its head, or where it must be when the wipe hid it
    Heading heading = kUp;
    int speed = 1;
};

struct ArenaView {
    bool inMatch = false;
    std::uint64_t tick = 0;  // ticks of this match that have ended
    int ticksSinceWipe = 0;
    std::array<SeenCycle, kSeatCount> cycles{};  // by cycle - 1
    std::array<std::uint8_t, kGridCells> blocked{};

    // Between two ticks: the picture as last looked at, and what appeared since the last tick.
    std::array<std::uint8_t, kPixels> last{};
    struct NewPixel {
        int x, y;
    };
    std::array<std::array<NewPixel, 4>, kSeatCount> fresh{};
    std::array<int, kSeatCount> freshCount{};
    bool wiped = false;
    bool justStarted = false;
    // With `noteChanges`, every pixel found changed is noted here (by index) for whoever tells
    // the picture on, who empties it; a new match empties it too.
    bool noteChanges = false;
    std::vector<int> changed;
};

// Whether `video` shows the arena: graphics with the four walls standing.
bool ShowsArena(const pc::Video& video);

// What the outcome screen names: the winning cycle, 0 when it says every cycle crashed, -1 when
// the screen is no outcome screen.
int OutcomeShown(const pc::Video& video);

// Takes in what changed on the screen since the last look (at every host call).
void Look(ArenaView& view, const pc::Video& video);
// A tick has ended since the last call of this: moves the cycles on from what appeared.
void EndTick(ArenaView& view);

inline int CellOf(int x, int y) {
    return (y / kCell + 1) * kGridWidth + x / kCell + 1;
}
inline bool OnScreen(int x, int y) {
    return x >= 0 && y >= 0 && x < pc::kScreenWidth && y < pc::kScreenHeight;
}
// Lethal or off the screen.
inline bool Deadly(const pc::Video& video, int x, int y) {
    return !OnScreen(x, y) ||
           IsLethal(video.pixels[static_cast<std::size_t>(y * pc::kScreenWidth + x)]);
}

}  // namespace seats
