// The room's lobby in the window: who is in the room (each cycle free, a computer player's, or a
// person's who is here or away), the spectators, the chat, and the room's link, over the picture
// as the window's own chrome. F1 opens and closes it; while it is open the keyboard types a line
// for the room (Enter says it; `/free N`, `/owner NAME`, `/bot N LEVEL` and `/bot N off` are the
// owner's), Ctrl+C copies the link, and no key goes to the program. Until the room's first match
// the link shows at the bottom.
#pragma once

#include <SDL.h>

#include <string>
#include <vector>

namespace window::lobby {

// Before joining: the room's link as the others open it, and this client's name.
void SetUp(const std::string& link, const std::string& name);

// Any thread, under the room client's lock (its lobby hook): the room's presence or chat changed.
// Wakes the main thread with `event`.
void Changed(Uint32 event);

// Main thread. Whether what the lobby shows changed since the last call.
bool TakeChanged();
// The banner's lines (the link) and the lobby's (none while it is closed). `matchBegun`: the room
// has shown a match, after which the banner goes.
std::vector<std::string> BannerLines(bool matchBegun);
std::vector<std::string> LobbyLines();

bool IsOpen();
void Toggle();
// A key while the lobby is open, or F1 to open it: whether the lobby took it (then the program
// does not see it).
bool TakeKey(const SDL_Keysym& key);
// Text typed while the lobby is open (SDL's text input).
void TakeText(const char* utf8);

}  // namespace window::lobby
