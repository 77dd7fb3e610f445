// What the program's screen shows, for the page's words around it: the text console, the arena
// of a match, an outcome, or another graphics screen (the menu, a complaint). Read from video
// memory, as the computer players read the arena; the page asks when its words may change.
#include <emscripten.h>

#include "platform/devices/machine.h"
#include "seats/arena_view.h"

extern "C" {

// 0: the text console, 1: a match, 2: an outcome, 3: another graphics screen.
EMSCRIPTEN_KEEPALIVE int brimvolt_screen_kind() {
    const pc::Video& video = pc::machine.video;
    if (video.mode != pc::VideoMode::Graphics) return 0;
    if (seats::ShowsArena(video)) return 1;
    return seats::OutcomeShown(video) != -1 ? 2 : 3;
}

}  // extern "C"
