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

// Xlib's handler for a failed request prints it and exits with 1. Requests can fail at the very
// end, when SDL wakes its event loop by a message to a window just destroyed; that is no reason to
// end the program with another exit code than its own.
int OnProtocolError(Display*, XErrorEvent*) {
    return 0;
}

}  // namespace

void EndOnLostDisplay(void (*last)()) {
    lastWords = last;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "x11") != 0) return;
    XSetIOErrorHandler(OnIoError);
    XSetErrorHandler(OnProtocolError);
}

}  // namespace window
