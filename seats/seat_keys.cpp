#include "seats/seat_keys.h"

#include <array>

#include "platform/devices/pc_keyboard.h"

namespace seats {

namespace {

// Where a control's key sits on the keyboard. Cycle 2 plays on the keypad with Num Lock on,
// cycle 3 on the grey cursor keys beside it.
struct KeyPlace {
    std::uint8_t scanCode;
    pc::KeyBlock block;
    unsigned modifiers;
};

using pc::KeyBlock;
constexpr KeyPlace Main(std::uint8_t scan) {
    return {scan, KeyBlock::Main, 0};
}
constexpr KeyPlace Pad(std::uint8_t scan) {
    return {scan, KeyBlock::Keypad, pc::kNumLock};
}
constexpr KeyPlace Grey(std::uint8_t scan) {
    return {scan, KeyBlock::Grey, 0};
}

// By seat, then in the order of Control: up, down, right, left, fast, slow.
constexpr std::array<std::array<KeyPlace, 6>, kSeatCount> kPlaces = {{
    {Main(0x12), Main(0x20), Main(0x21), Main(0x1F), Main(0x10), Main(0x1E)},  // e d f s q a
    {Pad(0x48), Pad(0x4C), Pad(0x4D), Pad(0x4B), Pad(0x52), Pad(0x53)},        // 8 5 6 4 0 .
    {Grey(pc::scan::kUp), Grey(pc::scan::kDown), Grey(pc::scan::kRight), Grey(pc::scan::kLeft),
     Grey(pc::scan::kInsert), Grey(pc::scan::kPageUp)},
    {Main(0x17), Main(0x25), Main(0x26), Main(0x24), Main(0x32), Main(0x33)},  // i k l j m ,
}};

constexpr std::array<std::uint8_t, kSeatCount> kTrailColours = {15, 9, 14, 12};

constexpr bool LethalMaskIsTheTrails() {
    for (int colour = 0; colour < 256; ++colour) {
        bool trail = false;
        for (std::uint8_t t : kTrailColours)
            trail = trail || t == colour;
        if (trail != IsLethal(static_cast<std::uint8_t>(colour))) return false;
    }
    return true;
}
static_assert(LethalMaskIsTheTrails(), "kLethalColours must be the trail colours");

pc::BiosKey Translate(const KeyPlace& place) {
    return *pc::TranslateKey(place.scanCode, place.block, place.modifiers);
}

}  // namespace

pc::BiosKey KeyFor(int seat, Control control) {
    return Translate(
        kPlaces[static_cast<std::size_t>(seat - 1)][static_cast<std::size_t>(control)]);
}

namespace {

// What the match engine reads of a key: its character, or for an extended key (character 0) the
// scan code it hands out next. Keys that read alike steer alike, wherever they sit.
std::uint8_t AsRead(pc::BiosKey key) {
    return key.character != 0 ? key.character : key.scanCode;
}

}  // namespace

bool IsSeatKey(int seat, pc::BiosKey key) {
    if (seat < 1 || seat > kSeatCount) return false;
    for (int c = 0; c < 6; ++c)
        if (AsRead(KeyFor(seat, static_cast<Control>(c))) == AsRead(key)) return true;
    return false;
}

bool HasExtendedKeys(int seat) {
    return KeyFor(seat, Control::Up).character == 0;
}

std::uint8_t TrailColour(int seat) {
    return kTrailColours[static_cast<std::size_t>(seat - 1)];
}

int SeatOfColour(std::uint8_t colour) {
    for (int seat = 1; seat <= kSeatCount; ++seat)
        if (TrailColour(seat) == colour) return seat;
    return 0;
}

Heading Reverse(Heading heading) {
    constexpr Heading kReverse[4] = {kDown, kUp, kLeft, kRight};
    return kReverse[heading];
}

pc::BiosKey EnterKey() {
    return *pc::TranslateKey(pc::scan::kEnter, KeyBlock::Main, 0);
}

pc::BiosKey EscKey() {
    return *pc::TranslateKey(pc::scan::kEsc, KeyBlock::Main, 0);
}

}  // namespace seats
