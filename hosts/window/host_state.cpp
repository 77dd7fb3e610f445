/*
 * Defines the shared state and pushes wake-up events under the lock guarding `sdlUp`.
 */
#include "hosts/window/host_state.h"

namespace window {

HostState state;

void NotifyMainThread(Uint32 type) {
    std::lock_guard lock(state.eventMutex);
    if (!state.sdlUp) return;
    SDL_Event event{};
    event.type = type;
    SDL_PushEvent(&event);
}

}  // namespace window
