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

// Renders only the picture rows [firstRow, endRow) (clipped to the picture) into `out`, first
// giving `out` the size of `video`'s picture; the other rows keep what they held. A host that
// knows what changed redraws only that.
void ScanOutRows(const Video& video, Picture& out, bool cursorOn, int firstRow, int endRow);

}  // namespace pc
