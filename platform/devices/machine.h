// The one simulated PC the program runs on. The console and graphics services drive its devices;
// a host shows the video memory, feeds the keyboard and plays the speaker.
#pragma once

#include "platform/devices/keyboard.h"
#include "platform/devices/video.h"

namespace pc {

struct Machine {
    Video video;
    Keyboard keyboard;
};

extern Machine machine;

}  // namespace pc
