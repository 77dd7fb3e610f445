/*
 * Turns what the host reports about its controllers into key entries, at most one per event, with
 * all state in the caller's Pads. SetUpPads comes first, since it wipes the slots. Connecting then
 * gives a device a slot, a number and a seat, and later events find that slot by device id. D-pad
 * and stick changes update the slot and go through Steer, which compares the wanted heading with
 * the last one; other buttons map straight to keys.
 */
#include "seats/pads.h"

#include <algorithm>
#include <cstdlib>

#include "platform/devices/pc_keyboard.h"
#include "seats/seat_keys.h"

namespace seats {

namespace {

// The connected test matters because an empty slot holds device 0, which would otherwise match a
// host id of 0.
Pad* Find(Pads& pads, int device) {
    for (Pad& pad : pads.pads)
        if (pad.connected && pad.device == device) return &pad;
    return nullptr;
}

bool SeatInUse(const Pads& pads, int seat) {
    if (std::find(pads.botSeats.begin(), pads.botSeats.end(), seat) != pads.botSeats.end())
        return true;
    for (const Pad& pad : pads.pads)
        if (pad.connected && pad.seat == seat) return true;
    return false;
}

bool SeatAssigned(const Pads& pads, int seat) {
    return std::any_of(pads.assigned.begin(), pads.assigned.end(),
                       [&](const PadSeat& a) { return a.seat == seat; });
}

// An assigned pad whose seat is in use gets 0 rather than another seat. If pad 2 is assigned seat
// 1 and there are no bots, pad 1 passes over seat 1 and takes seat 2.
int SeatFor(const Pads& pads, int number) {
    for (const PadSeat& a : pads.assigned)
        if (a.pad == number) return SeatInUse(pads, a.seat) ? 0 : a.seat;
    // Unassigned pads take the free seats in order, leaving the assigned ones to their pads.
    for (int seat = 1; seat <= kSeatCount; ++seat)
        if (!SeatInUse(pads, seat) && !SeatAssigned(pads, seat)) return seat;
    return 0;
}

key_entry::Entry Press(const Pad& pad, pc::BiosKey key) {
    return {.key = key, .origin = key_entry::Origin::Pad, .seat = pad.seat};
}

pc::BiosKey Backspace() {
    return *pc::TranslateKey(pc::scan::kBackspace, pc::KeyBlock::Main, 0);
}

// The heading the d-pad and stick ask for now; the stick's dominant axis beyond its dead zone,
// else a held d-pad direction.
int Direction(const Pad& pad) {
    // At (-20000, 15000) the x axis dominates, so the answer is left; equal axes count as
    // vertical.
    const int ax = std::abs(pad.stickX), ay = std::abs(pad.stickY);
    if (std::max(ax, ay) > kStickDeadZone) {
        if (ax > ay) return pad.stickX > 0 ? kRight : kLeft;
        return pad.stickY > 0 ? kDown : kUp;
    }
    for (int d = 0; d < 4; ++d)
        if (pad.held[static_cast<std::size_t>(d)]) return d;
    return -1;
}

// One press on each change of direction, none while it stays or centres.
std::optional<key_entry::Entry> Steer(Pad& pad, bool inMatch) {
    const int direction = Direction(pad);
    if (direction == pad.direction) return std::nullopt;
    // Stored before the checks below, so a direction already held when a match starts presses
    // nothing until it changes. Centring is stored too, which lets a second push the same way
    // press again.
    pad.direction = direction;
    if (direction < 0 || !inMatch || pad.seat == 0) return std::nullopt;
    return Press(pad, KeyFor(pad.seat, ControlFor(static_cast<Heading>(direction))));
}

}  // namespace

void SetUpPads(Pads& pads, const SeatOptions& options) {
    pads = Pads{};
    pads.assigned = options.pads;
    for (const BotSeat& bot : options.bots)
        pads.botSeats.push_back(bot.seat);
}

void ConnectPad(Pads& pads, int device) {
    // A repeated connect keeps the number and seat the pad already has.
    if (Find(pads, device) != nullptr) return;
    auto slot =
        std::find_if(pads.pads.begin(), pads.pads.end(), [](const Pad& p) { return !p.connected; });
    if (slot == pads.pads.end()) return;
    int number = 1;
    while (std::any_of(pads.pads.begin(), pads.pads.end(),
                       [&](const Pad& p) { return p.connected && p.number == number; }))
        ++number;
    // The seat is settled only here: a pad given 0 stays without one until it reconnects, even if
    // a seat comes free.
    const int seat = SeatFor(pads, number);
    *slot = Pad{.connected = true, .device = device, .number = number, .seat = seat};
}

void DisconnectPad(Pads& pads, int device) {
    // Resetting the slot frees its number and seat for the next pad to connect.
    if (Pad* pad = Find(pads, device)) *pad = Pad{};
}

const Pad* FindPad(const Pads& pads, int device) {
    for (const Pad& pad : pads.pads)
        if (pad.connected && pad.device == device) return &pad;
    return nullptr;
}

std::optional<key_entry::Entry> PadButtonChanged(Pads& pads, int device, PadButton button,
                                                 bool down, bool inMatch) {
    Pad* pad = Find(pads, device);
    if (pad == nullptr) return std::nullopt;
    // Other buttons fall through to kRight here, so `d` means something only when `dpad` is true.
    const auto d = button == PadButton::Up     ? kUp
                   : button == PadButton::Down ? kDown
                   : button == PadButton::Left ? kLeft
                                               : kRight;
    const bool dpad = button == PadButton::Up || button == PadButton::Down ||
                      button == PadButton::Left || button == PadButton::Right;
    if (dpad) {
        // A release clears just its own direction: if Left was pressed while Up was held, letting
        // go of Up changes nothing.
        pad->held[static_cast<std::size_t>(d)] = down;
        if (down) {
            // The newest press wins over one still held.
            pad->held = {};
            pad->held[static_cast<std::size_t>(d)] = true;
        }
        return Steer(*pad, inMatch);
    }
    if (!down) return std::nullopt;
    // Start and Back come before the seat check, so a pad without a seat can still press them.
    if (button == PadButton::Start) return Press(*pad, EnterKey());
    if (button == PadButton::Back) return Press(*pad, EscKey());
    if (!inMatch) return Press(*pad, Backspace());
    if (pad->seat == 0) return std::nullopt;
    if (button == PadButton::A) return Press(*pad, KeyFor(pad->seat, Control::Fast));
    if (button == PadButton::B) return Press(*pad, KeyFor(pad->seat, Control::Slow));
    return std::nullopt;
}

std::optional<key_entry::Entry> PadStickMoved(Pads& pads, int device, PadAxis axis, int value,
                                              bool inMatch) {
    Pad* pad = Find(pads, device);
    if (pad == nullptr) return std::nullopt;
    (axis == PadAxis::X ? pad->stickX : pad->stickY) = value;
    // The stick reports many positions per push; Steer reduces them to one press per change of
    // heading.
    return Steer(*pad, inMatch);
}

}  // namespace seats
