// Gamepads in the page: the page reads the browser's gamepads and hands each change in here,
// where the seats' pad mapping (seats/pads.h) turns it into the keys of the cycle the pad drives,
// exactly as the window does with its controllers.
#include <emscripten.h>

#include <optional>

#include "hosts/browser/gamepads.h"
#include "keyentry/key_entry.h"
#include "platform/devices/machine.h"
#include "seats/arena_view.h"
#include "seats/pads.h"

namespace {

seats::Pads pads;

// Returns whether a key was posted, so that the page wakes a program waiting for one.
int Post(const std::optional<key_entry::Entry>& entry) {
    if (!entry) return 0;
    key_entry::Press(*entry);
    return 1;
}

bool InMatch() {
    return seats::ShowsArena(pc::machine.video);
}

}  // namespace

namespace browser {

void SetUpGamepads(const seats::SeatOptions& options) {
    seats::SetUpPads(pads, options);
}

}  // namespace browser

extern "C" {

// `device` is the page's gamepad index.
EMSCRIPTEN_KEEPALIVE void brimvolt_pad_connected(int device) {
    seats::ConnectPad(pads, device);
}

EMSCRIPTEN_KEEPALIVE void brimvolt_pad_disconnected(int device) {
    seats::DisconnectPad(pads, device);
}

// The pad's number (1 up, in the order pads came) and the cycle it drives (0: none); 0 and 0 for
// a pad not connected.
EMSCRIPTEN_KEEPALIVE int brimvolt_pad_number(int device) {
    const seats::Pad* pad = seats::FindPad(pads, device);
    return pad ? pad->number : 0;
}

EMSCRIPTEN_KEEPALIVE int brimvolt_pad_seat(int device) {
    const seats::Pad* pad = seats::FindPad(pads, device);
    return pad ? pad->seat : 0;
}

// `button` counts as seats::PadButton does: A, B, Start, Back, Up, Down, Left, Right.
EMSCRIPTEN_KEEPALIVE int brimvolt_pad_button(int device, int button, int down) {
    if (button < 0 || button > static_cast<int>(seats::PadButton::Other)) return 0;
    return Post(seats::PadButtonChanged(pads, device, static_cast<seats::PadButton>(button),
                                        down != 0, InMatch()));
}

// The left stick: `axis` 0 across, 1 down, `value` -32767 to 32767.
EMSCRIPTEN_KEEPALIVE int brimvolt_pad_stick(int device, int axis, int value) {
    return Post(seats::PadStickMoved(
        pads, device, axis == 0 ? seats::PadAxis::X : seats::PadAxis::Y, value, InMatch()));
}

}  // extern "C"
