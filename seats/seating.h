// Who drives each seat besides the keyboard: the computer players that the hosts install as the
// seat driver of their keyboard entry, and the program-wide state they share.
#pragma once

#include <cstdint>
#include <vector>

#include "keyentry/key_entry.h"
#include "seats/arena_view.h"
#include "seats/bot.h"

namespace seats {

struct BotSeat {
    int seat = 1;
    Level level = Level::Normal;
    bool operator==(const BotSeat&) const = default;
};

// Everything the seats know, in one place: the program has one thread that runs them.
struct Seating {
    ArenaView view;
    std::vector<Bot> bots;  // in seat order
    bool clockSeen = false;
    std::uint64_t lastClockMs = 0;
    std::uint64_t heldUntilTick = 0;  // an extended key's scan code waits in the console till then
};
extern Seating seating;

// Makes the seats in `bots` computer players, seeded by `seed`, and installs them as the seat
// driver (call after key_entry::Reset, which takes the driver away). No bots: no driver.
void InstallBots(const std::vector<BotSeat>& bots, std::uint64_t seed);

// The seat driver: runs at every host call; a call at which the program clock has not moved since
// the previous one is the keyboard poll that starts a tick.
void Drive(const key_entry::Moment& moment);

}  // namespace seats
