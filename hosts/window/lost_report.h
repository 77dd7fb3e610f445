// What the window shows when a room's stream stops before its program ended (the server went
// away, the connection broke): a line of text drawn into the window's own copy of the picture,
// as a stop's report is written on the console, so that a player without a terminal reads why
// the game stopped. The program's video memory is not touched.
#pragma once

#include <string_view>

#include "platform/devices/video.h"

namespace window {

// Text modes: the line at the cursor's row (the next row when the cursor is not at a line's
// start), light grey on black, and the cursor after it. Graphics: the line in the 8x8 font at the
// top left, white on black. Longer than a row, it is cut.
void WriteLostReport(pc::Video& video, std::string_view line);

}  // namespace window
