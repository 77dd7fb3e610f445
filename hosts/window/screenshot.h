// Print Screen: the picture as shown, at its native size, as a PNG in the user's pictures folder.
#pragma once

#include <string>

#include "platform/devices/scanout.h"

namespace window {

// The user's pictures folder, as xdg-user-dir finds it: XDG_PICTURES_DIR from user-dirs.dirs (in
// $XDG_CONFIG_HOME, by default ~/.config), else $XDG_PICTURES_DIR, else ~/Pictures where it
// exists, else the home folder.
// Empty arguments stand for unset variables.
std::string PicturesFolder(const std::string& home, const std::string& configHome,
                           const std::string& picturesVariable);
// The same from this process's environment.
std::string PicturesFolder();

// Saves `picture` in `folder` as brimvolt-YYYYMMDD-HHMMSS.png (with -2, -3, ... when taken), making
// the folder when missing; returns the file's path, or empty when it could not be written.
std::string SaveScreenshot(const pc::Picture& picture, const std::string& folder);

}  // namespace window
