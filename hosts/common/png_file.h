// Pictures as PNG files: the headless runner's shots and the window's screenshots.
#pragma once

#include <string>

#include "platform/devices/scanout.h"

namespace png_file {

// Writes `picture` as an 8-bit RGB PNG at `path`; false when the file could not be written.
bool Write(const pc::Picture& picture, const std::string& path);

}  // namespace png_file
