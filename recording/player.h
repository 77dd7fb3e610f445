// Plays a recording: each recorded entry enters the buffer at its recorded moment, with its
// recorded origin and seat, in place of the keyboard, the pads and the bots.
#pragma once

#include <cstddef>
#include <vector>

#include "recording/recording.h"

namespace recording {

// Installs the entries as the key entry's source (after key_entry::Reset, which removes it).
// `cut`: the recording was cut short after its last entry (see Recording::cut).
void Play(std::vector<RecordedEntry> entries, bool cut = false);

// News for the replay: `entry` joins the entries, after those of its moment or before it. One
// for a moment already passed enters once the run goes back before it (moments/rollback.h).
void Add(const RecordedEntry& entry);

// Whether every recorded entry has entered.
bool PlayedAll();

// A cut recording has reached its cut: every entry has entered and the run is past the last
// one's host call, or blocked for a key at it. The host ends the replay there with a message
// rather than run on without the keys that were lost.
bool CutReached();

// How far the replay has played: saved and loaded with the program's state (moments/state.h).
struct PlayerPlace {
    std::size_t next = 0;
    bool cutReached = false;
};
PlayerPlace SavePlayerPlace();
void LoadPlayerPlace(const PlayerPlace& place);

}  // namespace recording
