// The PC speaker through the sound card: a square wave at the frequency the program last set.
#pragma once

namespace window {

// Opens the sound output; without one the speaker is silent. Call after SDL_Init.
void OpenSpeaker();
void CloseSpeaker();

}  // namespace window
