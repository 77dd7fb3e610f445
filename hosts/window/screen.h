// The window and what it shows: the monitor's picture of the video memory, at 4:3, crisp.
//
// The picture is scaled (nearest neighbour) by the host itself into the window's surface, and only
// the rectangles that changed are scanned out, scaled and sent to the display, so that the cost of
// a frame follows what changed in it.
#pragma once

#include <SDL.h>

#include <string>
#include <vector>

#include "hosts/window/damage.h"
#include "hosts/window/picture_rect.h"
#include "hosts/window/text_box.h"
#include "platform/devices/scanout.h"

namespace window {

struct Screen {
    SDL_Window* window = nullptr;
    SDL_Surface* surface = nullptr;  // the window's own; replaced after a change of size
    pc::Picture picture;             // the native picture as last scanned out
    // Where the picture sits in the surface, and for each native column and row the first
    // surface column and row showing it (one more entry for the end).
    Rect target;
    std::vector<int> firstColumn, firstRow;
    std::vector<int> sourceColumn;   // per surface column of the target: the native column shown
    bool stale = true;               // the surface needs everything drawn again
    std::string notice;              // shown over the picture while not empty (see notice.h)
    SDL_Rect noticeBox{0, 0, 0, 0};  // where it was drawn
    // In a room: its link at the bottom until its first match, and the lobby while it is open.
    TextBox banner = TextBoxAt(TextBox::Place::Bottom);
    TextBox lobby = TextBoxAt(TextBox::Place::Middle);
};

// Opens the window; on failure returns false with the reason in `error`.
bool OpenScreen(Screen& screen, std::string& error);
void CloseScreen(Screen& screen);

// Shows `video` (the text cursor drawn when `cursorOn`): the parts in `damage`, or everything
// after a change of size or mode.
void ShowPicture(Screen& screen, const pc::Video& video, bool cursorOn, const Damage& damage);

// The window's size changed (or its surface was lost): the next ShowPicture draws everything.
void SurfaceChanged(Screen& screen);
// Part of the window was uncovered: sends the surface again as it is.
void Reshow(Screen& screen);

// Without a window manager to hold the minimum size, a smaller window is put back to it.
void KeepMinimumSize(Screen& screen);

// The display's refresh interval: the shortest time between two pictures.
int RefreshIntervalMs(Screen& screen);

void ToggleFullscreen(Screen& screen);

// Shows `text` over the picture from the next ShowPicture on; an empty text takes it away.
void SetNotice(Screen& screen, const std::string& text);

// Shows `lines` in `box` (the screen's banner or lobby) from the next ShowPicture on; no lines
// take it away.
void SetTextBox(Screen& screen, TextBox& box, const std::vector<std::string>& lines);

}  // namespace window
