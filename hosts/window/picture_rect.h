// Where the 4:3 monitor picture sits in a window: as large as fits, at a whole multiple of the
// native 640x480 when that wastes little of the window, centred with black bars around it.
#pragma once

namespace window {

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
};

Rect PictureRect(int outputWidth, int outputHeight);

// The window size to open with on a desktop of the given usable size: twice the native picture
// where it fits, else the largest 4:3 size that does, but not below the minimum.
Rect DefaultWindowSize(int desktopWidth, int desktopHeight);

// The smallest window: the native 640x480, so that no row or column of the picture is dropped,
// unless the desktop itself is smaller.
Rect MinimumWindowSize(int desktopWidth, int desktopHeight);

}  // namespace window
