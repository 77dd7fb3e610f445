#include "hosts/window/display_lost.h"

#include <SDL.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstring>

namespace window {
namespace {

constexpr int kLostDisplayExitCode = 255;

void (*lastWords)() = nullptr;

// Xlib's own handler, and SDL's, end with exit(): the static destructors would then wait for the
// game thread, which is blocked waiting for a key that can no longer come.
int OnIoError(Display*) {
    if (lastWords != nullptr) lastWords();
    _exit(kLostDisplayExitCode);
}

}  // namespace

void EndOnLostDisplay(void (*last)()) {
    lastWords = last;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver != nullptr && std::strcmp(driver, "x11") == 0) XSetIOErrorHandler(OnIoError);
}

}  // namespace window
