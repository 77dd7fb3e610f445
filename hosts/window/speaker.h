// The PC speaker through the sound card: a square wave at the frequency the program last set.
//
// Each change is stamped with the moment the program made it and played a fixed latency later at
// the very sample of that moment, so that a tone lasts exactly as long as the program held it,
// whatever the size of the sound card's buffers.
#pragma once

#include <chrono>

namespace window {

// Opens the sound output; without one the speaker is silent. Call after SDL_Init.
void OpenSpeaker();
void CloseSpeaker();

// Any thread: the speaker sounds `hz` (or stops, for 0) from the moment `at`, which is now or
// very shortly before.
void SetSpeaker(int hz, std::chrono::steady_clock::time_point at);

}  // namespace window
