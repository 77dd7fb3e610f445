// A computer player: one seat's driver, deciding from the picture what key, if any, to press.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/devices/video.h"
#include "seats/arena_view.h"
#include "seats/bot_seat.h"
#include "seats/seat_keys.h"

namespace seats {

struct Bot {
    int seat = 1;
    Level level = kUsualLevel;
    std::uint64_t random = 0;     // its own generator: the same seed gives the same keys
    std::uint64_t lastTick = 0;   // the last tick it saw, to notice a new match
    std::uint64_t nextLook = 0;   // it next plans at this tick: its reaction time
    std::uint64_t busyUntil = 0;  // its last key takes effect by this tick
    int plannedCell = -1;         // the grid cell it last planned from
    bool apart = false;           // no other cycle can reach its space, on the grid
    bool roomy = false;           // ...and it has more of it than it can use before the wipe
    // Every cycle still running is a built-in computer player of its level (no person, no
    // player's own program, no weaker or stronger level): a long match is then played out (see
    // Decide). Set by the seating at every tick.
    bool amongEquals = false;
    std::uint64_t nextMap = 0;  // it next maps the way to its rival at this tick
    int mapRival = 0;           // the seat its map leads to
    bool wantSet = false;
    Heading want = kUp;
};

Bot MakeBot(int seat, Level level, std::uint64_t seed);

// What the bot presses now, at the end of a tick of a match; nothing most of the time.
// `queued`: how many ticks its key may wait behind other players' keys before it enters.
std::optional<Control> Decide(Bot& bot, const ArenaView& view, const pc::Video& video, int queued);
// Its key went into the buffer.
void NotePressed(Bot& bot, const ArenaView& view);

}  // namespace seats
