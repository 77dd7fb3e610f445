#include "hosts/window/shared_frame.h"

#include "hosts/window/host_state.h"
#include "platform/devices/machine.h"

namespace window {
namespace {

constexpr auto kPollPublishInterval = std::chrono::milliseconds(2);

bool SamePicture(const pc::Video& a, const pc::Video& b) {
    return a.mode == b.mode && a.cursorColumn == b.cursorColumn && a.cursorRow == b.cursorRow &&
           a.backgroundColour == b.backgroundColour && a.palette == b.palette &&
           a.cells == b.cells && a.pixels == b.pixels;
}

}  // namespace

void PublishFrame(bool now) {
    const auto time = std::chrono::steady_clock::now();
    if (!now && time - state.lastPublish < kPollPublishInterval) return;
    state.lastPublish = time;
    {
        std::lock_guard lock(state.frameMutex);
        if (SamePicture(state.frame, pc::machine.video)) return;
        state.frame = pc::machine.video;
        state.frameChanged = true;
    }
    // One wake-up at a time: the main thread takes whatever is newest when it gets to it.
    if (!state.frameEventPending.exchange(true)) NotifyMainThread(state.frameEvent);
}

bool TakeFrame(pc::Video& out) {
    state.frameEventPending.store(false);
    std::lock_guard lock(state.frameMutex);
    if (!state.frameChanged) return false;
    out = state.frame;
    state.frameChanged = false;
    return true;
}

}  // namespace window
