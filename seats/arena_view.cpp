/*
 * Follows a match by comparing the picture with the one last looked at. Look begins or drops a
 * match, and otherwise gathers each cycle's new pixels, blocks their grid cells and notes a wipe.
 * EndTick then turns what was gathered into positions, headings and crashes, and clears it for the
 * next tick. So the looks that see a tick's drawing must come before the EndTick that closes it.
 */
#include "seats/arena_view.h"

#include <array>
#include <cstdlib>
#include <cstring>

namespace seats {

namespace {

constexpr std::uint8_t kWallColour = 15;
// The progress bars live above the arena's top wall; the first one is drawn in blue on row 7.
constexpr int kTopWallRow = 16;
constexpr int kFirstBarRow = 7;
constexpr std::uint8_t kFirstBarColour = 1;
// The all-crashed text's colour.
constexpr std::uint8_t kAllCrashedColour = 3;

// Where every cycle is after the first tick, which the first wipe hides: the start table moved on
// by one pixel.
struct Start {
    int x, y;
    Heading heading;
};
constexpr Start kAfterFirstTick[kSeatCount] = {
    {300, 477, kUp}, {360, 477, kUp}, {300, 19, kDown}, {360, 19, kDown}};

std::uint8_t PixelAt(const pc::Video& video, int x, int y) {
    return video.pixels[static_cast<std::size_t>(y * pc::kScreenWidth + x)];
}

void RebuildGrid(ArenaView& view, const pc::Video& video) {
    view.blocked.fill(0);
    // The ring's top and bottom rows in one pass: kGridCells - 1 - x runs backwards from the last
    // cell.
    for (int x = 0; x < kGridWidth; ++x)
        view.blocked[static_cast<std::size_t>(x)] =
            view.blocked[static_cast<std::size_t>(kGridCells - 1 - x)] = 1;
    for (int y = 0; y < kGridHeight; ++y)
        view.blocked[static_cast<std::size_t>(y * kGridWidth)] =
            view.blocked[static_cast<std::size_t>(y * kGridWidth + kGridWidth - 1)] = 1;
    // CellOf shifts by one cell each way, so pixels never fall in the ring: (300, 477) lies in
    // column 300 / 4 + 1 = 76 and row 477 / 4 + 1 = 120.
    for (int y = 0; y < pc::kScreenHeight; ++y)
        for (int x = 0; x < pc::kScreenWidth; ++x)
            if (IsLethal(PixelAt(video, x, y)))
                view.blocked[static_cast<std::size_t>(CellOf(x, y))] = 1;
}

void BeginMatch(ArenaView& view, const pc::Video& video) {
    view.inMatch = true;
    // The first tick is counted here already, which is why justStarted makes the next EndTick
    // return without counting.
    view.tick = 1;
    view.ticksSinceWipe = 0;
    for (int s = 0; s < kSeatCount; ++s)
        view.cycles[static_cast<std::size_t>(s)] = {.seen = false,
                                                    .alive = false,
                                                    .x = kAfterFirstTick[s].x,
                                                    .y = kAfterFirstTick[s].y,
                                                    .heading = kAfterFirstTick[s].heading,
                                                    .speed = 1};
    // What is on the screen now becomes the base for comparison, so walls and trails already drawn
    // are not taken for new heads.
    view.last = video.pixels;
    view.freshCount.fill(0);
    view.wiped = false;
    view.justStarted = true;
    view.changed.clear();
    RebuildGrid(view, video);
}

// Pixels gathered earlier in the tick are dropped, as EndTick reckons every cycle's move instead
// of reading it in a tick with a wipe.
void Wiped(ArenaView& view) {
    view.wiped = true;
    view.freshCount.fill(0);
}

void TakePixel(ArenaView& view, int index, std::uint8_t was, std::uint8_t now) {
    const int x = index % pc::kScreenWidth, y = index / pc::kScreenWidth;
    if (y < kTopWallRow) {
        // The bars: they overwrite the left wall's pixels as they grow, and only the wipe
        // shortens the first of them.
        if (y == kFirstBarRow && was == kFirstBarColour && now != kFirstBarColour) Wiped(view);
        return;
    }
    if (IsLethal(was) && !IsLethal(now)) {
        Wiped(view);  // below the bars only the wipe takes trails away
        return;
    }
    const int seat = SeatOfColour(now);
    // A colour of no cycle is no head, nor is a lethal pixel that only changes to another lethal
    // colour.
    if (seat == 0 || IsLethal(was)) return;
    view.blocked[static_cast<std::size_t>(CellOf(x, y))] = 1;
    int& count = view.freshCount[static_cast<std::size_t>(seat - 1)];
    // `fresh` has room for four pixels a cycle. Further ones are left out as head candidates, but
    // their cells were blocked above.
    if (count < 4)
        view.fresh[static_cast<std::size_t>(seat - 1)][static_cast<std::size_t>(count++)] = {x, y};
}

void Reckon(SeenCycle& cycle) {
    cycle.x += kDx[cycle.heading] * cycle.speed;
    cycle.y += kDy[cycle.heading] * cycle.speed;
}

// Heading and speed from a head's move in one tick.
void Follow(SeenCycle& cycle, int x, int y) {
    const int dx = x - cycle.x, dy = y - cycle.y;
    if (dx != 0 || dy != 0) {
        // The longer axis gives the heading, a tie going to the horizontal. Speed is learned only
        // from a straight move: (100, 50) to (102, 50) is right at speed 2, while (100, 50) to
        // (101, 53) is down with the speed kept, since a turn splits the move between the axes.
        if (std::abs(dx) >= std::abs(dy)) {
            cycle.heading = dx > 0 ? kRight : kLeft;
            if (dy == 0) cycle.speed = std::abs(dx) >= 2 ? 2 : 1;
        } else {
            cycle.heading = dy > 0 ? kDown : kUp;
            if (dx == 0) cycle.speed = std::abs(dy) >= 2 ? 2 : 1;
        }
    }
    cycle.x = x;
    cycle.y = y;
}

// Pixels compared at once.
constexpr int kChunk = 64;
// Look steps in whole chunks, so a remainder would make it read past the end of the picture.
static_assert(kPixels % kChunk == 0);

// The kChunk pixels from `start`, some of which changed.
[[gnu::noinline]] void TakeChanges(ArenaView& view, const pc::Video& video, int start) {
    const std::uint8_t* now = video.pixels.data();
    std::uint8_t* was = view.last.data();
    for (int j = start; j < start + kChunk; ++j) {
        if (now[j] == was[j]) continue;
        TakePixel(view, j, was[j], now[j]);
        if (view.noteChanges) view.changed.push_back(j);
        // Brings `last` up to date, so that the next look reports this change no more.
        was[j] = now[j];
    }
}

}  // namespace

bool ShowsArena(const pc::Video& video) {
    if (video.mode != pc::VideoMode::Graphics) return false;
    // Samples every 16th pixel of each wall, and one wrong colour is enough to say no. The side
    // walls are sampled from row 24, below the bars, which may cover the wall above.
    for (int y = 24; y < 478; y += 16)
        if (PixelAt(video, 1, y) != kWallColour || PixelAt(video, 638, y) != kWallColour)
            return false;
    for (int x = 8; x < 638; x += 16)
        if (PixelAt(video, x, 17) != kWallColour || PixelAt(video, x, 478) != kWallColour)
            return false;
    return true;
}

int OutcomeShown(const pc::Video& video) {
    if (video.mode != pc::VideoMode::Graphics) return -1;
    std::array<int, 16> counts{};
    // The mask keeps the index within the 16 counts.
    for (std::uint8_t p : video.pixels)
        ++counts[p & 15];
    int shown = -1;
    for (int colour = 1; colour < 16; ++colour) {
        if (counts[static_cast<std::size_t>(colour)] == 0) continue;
        const int seat = SeatOfColour(static_cast<std::uint8_t>(colour));
        // Apart from colour 0, the screen may hold a single colour: a cycle's own, or that of the
        // all-crashed text, which gives 0. A second colour ends in -1, and so does a screen with
        // none.
        if (shown != -1 || (seat == 0 && colour != kAllCrashedColour)) return -1;
        shown = seat;
    }
    return shown;
}

void Look(ArenaView& view, const pc::Video& video) {
    if (!ShowsArena(video)) {
        // The next look that finds the arena again starts a new match from the beginning.
        view.inMatch = false;
        return;
    }
    if (!view.inMatch) {
        BeginMatch(view, video);
        return;
    }
    // Compare 64 pixels at a time; a tick changes only a handful.
    const std::uint8_t* now = video.pixels.data();
    const std::uint8_t* was = view.last.data();
    for (int i = 0; i < kPixels; i += kChunk) {
        std::uint64_t differ = 0;
        for (int k = 0; k < kChunk; k += 8) {
            std::uint64_t a, b;
            std::memcpy(&a, now + i + k, 8);
            std::memcpy(&b, was + i + k, 8);
            // The differences pile up in `differ`, which stays 0 only if all 64 bytes agree, so
            // unchanged chunks cost no look at single pixels.
            differ |= a ^ b;
        }
        if (differ != 0) TakeChanges(view, video, i);
    }
    // TakePixel only ever blocks cells, so freeing those of wiped trails takes a full rebuild,
    // after the whole picture was compared.
    if (view.wiped) RebuildGrid(view, video);
}

void EndTick(ArenaView& view) {
    if (!view.inMatch) return;
    if (view.justStarted) {
        view.justStarted = false;
        return;
    }
    ++view.tick;
    ++view.ticksSinceWipe;
    // Comes after the increment, so the tick that saw the wipe itself reads 0.
    if (view.wiped) view.ticksSinceWipe = 0;
    for (int s = 0; s < kSeatCount; ++s) {
        SeenCycle& cycle = view.cycles[static_cast<std::size_t>(s)];
        const int count = view.freshCount[static_cast<std::size_t>(s)];
        if (view.wiped || (count == 0 && !cycle.seen)) {
            // Hidden by the wipe, or not drawn yet: it went on as it was going.
            if (cycle.alive || !cycle.seen) Reckon(cycle);
            continue;
        }
        if (count == 0) {
            cycle.alive = false;  // it drew nothing: it crashed
            continue;
        }
        // The pixel nearest to where the head should be.
        SeenCycle guess = cycle;
        // Done on a copy, because Follow needs the old position to measure the move. With the
        // guess at (102, 50) and new pixels (101, 50) and (102, 50), the distances are 1 and 0 and
        // the second is the head; on a tie the earlier one stays.
        Reckon(guess);
        const auto& pixels = view.fresh[static_cast<std::size_t>(s)];
        int best = 0;
        for (int i = 1; i < count; ++i) {
            const auto distance = [&](int k) {
                return std::abs(pixels[static_cast<std::size_t>(k)].x - guess.x) +
                       std::abs(pixels[static_cast<std::size_t>(k)].y - guess.y);
            };
            if (distance(i) < distance(best)) best = i;
        }
        Follow(cycle, pixels[static_cast<std::size_t>(best)].x,
               pixels[static_cast<std::size_t>(best)].y);
        cycle.seen = true;
        cycle.alive = true;
    }
    // Left standing, these pixels would pass for heads in the next tick. `changed` is not touched,
    // as its reader empties it.
    view.freshCount.fill(0);
    view.wiped = false;
}

}  // namespace seats
