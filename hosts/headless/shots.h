// Pictures of the simulated screen as files: what a `shot` writes.
#pragma once

#include <string>

#include "platform/devices/video.h"

namespace headless {

// Writes DIR/NAME.png, and DIR/NAME.pix in graphics or DIR/NAME.txt and DIR/NAME.attr in text.
// False when a file could not be written.
bool WriteShot(const pc::Video& video, const std::string& dir, const std::string& name);

}  // namespace headless
