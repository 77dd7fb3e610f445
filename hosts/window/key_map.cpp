/*
 * Maps SDL's modifier bits to the PC's shift flags and spots Ctrl+Break, from the arguments alone.
 */
#include "hosts/window/key_map.h"

namespace window {

unsigned PcModifiers(Uint16 sdlModifiers) {
    unsigned modifiers = 0;
    // SDL's KMOD_SHIFT, KMOD_CTRL and KMOD_ALT each cover the left and right key.
    if (sdlModifiers & KMOD_SHIFT) modifiers |= pc::kShift;
    if (sdlModifiers & KMOD_CTRL) modifiers |= pc::kCtrl;
    if (sdlModifiers & KMOD_ALT) modifiers |= pc::kAlt;
    if (sdlModifiers & KMOD_CAPS) modifiers |= pc::kCapsLock;
    if (sdlModifiers & KMOD_NUM) modifiers |= pc::kNumLock;
    return modifiers;
}

bool IsCtrlBreak(const SDL_Keysym& key) {
    return (key.mod & KMOD_CTRL) &&
           (key.scancode == SDL_SCANCODE_PAUSE || key.scancode == SDL_SCANCODE_SCROLLLOCK);
}

}  // namespace window
