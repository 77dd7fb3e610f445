// What the monitor shows of the video memory: graphics at 640x480, text modes at 640x400.
#pragma once

#include <vector>

#include "platform/devices/video.h"

namespace pc {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;  // rows top to bottom
};

// Renders `video` into `out`. `cursorOn` draws the text cursor (a host blinks it; shots leave it
// out).
void ScanOut(const Video& video, Picture& out, bool cursorOn);

}  // namespace pc
