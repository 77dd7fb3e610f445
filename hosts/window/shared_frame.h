// Handing the program's picture from the game thread to the main thread.
#pragma once

#include "platform/devices/video.h"

namespace window {

// Game thread: copies the video memory for the main thread to show. Unless `now`, a copy is
// taken at most every couple of milliseconds, so a program polling in a tight loop does not spend
// its time copying.
void PublishFrame(bool now);

// Main thread: copies the latest published picture into `out`; false when it has not changed
// since the last call.
bool TakeFrame(pc::Video& out);

}  // namespace window
