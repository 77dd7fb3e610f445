// Plays a recording: each recorded entry enters the buffer at its recorded moment, with its
// recorded origin and seat, in place of the keyboard, the pads and the bots.
#pragma once

#include <vector>

#include "recording/recording.h"

namespace recording {

// Installs the entries as the key entry's source (after key_entry::Reset, which removes it).
void Play(std::vector<RecordedEntry> entries);

// Whether every recorded entry has entered.
bool PlayedAll();

}  // namespace recording
