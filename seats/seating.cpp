#include "seats/seating.h"

#include <algorithm>

#include "platform/devices/machine.h"

namespace seats {

Seating seating;

void InstallBots(const std::vector<BotSeat>& bots, std::uint64_t seed) {
    seating.bots.clear();
    seating.view.inMatch = false;
    seating.clockSeen = false;
    seating.heldUntilTick = 0;
    for (const BotSeat& b : bots)
        seating.bots.push_back(MakeBot(b.seat, b.level, seed));
    std::sort(seating.bots.begin(), seating.bots.end(),
              [](const Bot& a, const Bot& b) { return a.seat < b.seat; });
    key_entry::SetDriver(seating.bots.empty() ? nullptr : &Drive);
}

void Drive(const key_entry::Moment& moment) {
    // Waits move the clock, so a call with the clock where it was is the poll at a tick's start:
    // the picture then shows the whole of the last tick.
    const bool tickStart = seating.clockSeen && moment.clockMs == seating.lastClockMs;
    seating.clockSeen = true;
    seating.lastClockMs = moment.clockMs;
    ArenaView& view = seating.view;
    Look(view, pc::machine.video);
    if (!view.inMatch || !tickStart) return;
    EndTick(view);

    // One key a tick from all the bots together, and only into an empty buffer: the key is then
    // read in this very tick and none is left over for the outcome screen.
    bool pressed = view.tick < seating.heldUntilTick;
    for (Bot& bot : seating.bots) {
        const auto control = Decide(bot, view, pc::machine.video);
        if (!control || pressed || !pc::machine.keyboard.Empty()) continue;
        key_entry::Enter({.key = KeyFor(bot.seat, *control),
                          .origin = key_entry::Origin::Bot,
                          .seat = bot.seat});
        NotePressed(bot, view);
        pressed = true;
        if (HasExtendedKeys(bot.seat)) seating.heldUntilTick = view.tick + 2;
    }
}

}  // namespace seats
