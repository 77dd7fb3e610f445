// Pictures of the simulated screen as files: what a `shot` writes.
#pragma once

#include <cstdint>
#include <string>

#include "platform/devices/video.h"

namespace headless {

// Writes DIR/NAME.png, and DIR/NAME.pix in graphics or DIR/NAME.txt and DIR/NAME.attr in text.
// False when a file could not be written.
bool WriteShot(const pc::Video& video, const std::string& dir, const std::string& name);

// The screen as a PNG at `path`, nothing else.
bool WritePicture(const pc::Video& video, const std::string& path);

// DIR/frame-MS.png, MS in eight digits so that the names sort in time order.
bool WriteFrame(const pc::Video& video, const std::string& dir, std::uint64_t ms);

}  // namespace headless
