// The PC speaker through the sound card: a square wave at the frequency the program last set.
//
// Each change is stamped with the moment the program made it and played a fixed latency later at
// the very sample of that moment, so that a tone lasts exactly as long as the program held it,
// whatever the size of the sound card's buffers; within a tone (or tones back to back) the
// program clock places the changes, so the thread's scheduling does not stretch them either.
#pragma once

#include <cstdint>

namespace window {

// Opens the sound output; without one the speaker is silent. Call after SDL_Init.
void OpenSpeaker();
void CloseSpeaker();

// The program's thread: the speaker sounds `hz` (or stops, for 0) from now, the program clock
// standing at `programMs`.
void SetSpeaker(int hz, std::uint64_t programMs);

}  // namespace window
