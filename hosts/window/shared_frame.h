// Handing the program's picture from the game thread to the main thread, with what changed.
#pragma once

#include "hosts/window/damage.h"
#include "platform/devices/video.h"

namespace window {

// Game thread: brings the copy the main thread shows up to date with the video memory, noting
// what changed. Unless `now`, this happens at most every couple of milliseconds, so a program
// polling in a tight loop does not spend its time comparing.
void PublishFrame(bool now);

// Main thread: brings `out` up to date with the latest published picture and adds to `damage`
// what changed since the last call; false when nothing did.
bool TakeFrame(pc::Video& out, Damage& damage);

// Main thread: the next picture published (one that changed anything) wakes the main thread with
// a frame event. Until then, and after it, pictures are published unannounced, for the main
// thread to take at its next refresh: a drawing program does not wake it at every wait.
void AnnounceNextFrame();

}  // namespace window
