/*
 * Hands the picture across threads through a second copy, state.frame, which is only touched under
 * state.frameMutex. PublishFrame compares the live video memory with that copy, carries over what
 * differs and adds it to state.frameDamage. TakeFrame brings the caller's picture up to date from
 * the copy and empties the damage, so several publishes can add up before one take. The flag
 * state.announceFrame stays outside the lock: one AnnounceNextFrame buys one event.
 */
#include "hosts/window/shared_frame.h"

#include <cstring>

#include "hosts/window/host_state.h"
#include "platform/devices/machine.h"

namespace window {
namespace {

constexpr auto kPollPublishInterval = std::chrono::milliseconds(2);

bool SameLook(const pc::Video& a, const pc::Video& b) {
    return a.mode == b.mode && a.backgroundColour == b.backgroundColour && a.palette == b.palette;
}

// The first and one past the last index where `a` and `b` differ, or {0, 0}.
template <typename T>
std::pair<int, int> Differing(const T* a, const T* b, int count) {
    // Leaving early on equal rows matters for more than speed: the two scans below have no bounds
    // of their own and rely on a difference to stop them. With differences at 5 and 9 only, the
    // result is {5, 10}.
    if (std::memcmp(a, b, sizeof(T) * static_cast<std::size_t>(count)) == 0) return {0, 0};
    int first = 0;
    while (a[first] == b[first])
        ++first;
    int end = count;
    while (a[end - 1] == b[end - 1])
        --end;
    return {first, end};
}

// Copies what differs from `live` into `copy` and notes it in `damage`.
void Update(pc::Video& copy, const pc::Video& live, Damage& damage) {
    // Mode, background and palette affect the whole screen, so no comparison by rows would find
    // what has to be redrawn.
    if (!SameLook(copy, live)) {
        copy = live;
        damage.AddAll();
        return;
    }
    if (live.mode == pc::VideoMode::Graphics) {
        for (int y = 0; y < pc::kScreenHeight; ++y) {
            const std::size_t at = static_cast<std::size_t>(y * pc::kScreenWidth);
            const auto [from, to] = Differing(&copy.pixels[at], &live.pixels[at], pc::kScreenWidth);
            if (from == to) continue;
            std::memcpy(&copy.pixels[at + from], &live.pixels[at + from],
                        static_cast<std::size_t>(to - from));
            damage.Add(y, from, to);
        }
        return;
    }
    for (int row = 0; row < live.TextRows(); ++row) {
        const std::size_t at = static_cast<std::size_t>(row * pc::kTextColumns);
        const auto [from, to] = Differing(&copy.cells[at], &live.cells[at], pc::kTextColumns);
        if (from == to) continue;
        std::copy(&live.cells[at + from], &live.cells[at + to], &copy.cells[at + from]);
        damage.AddRect(from * 8, row * live.GlyphHeight(), (to - from) * 8, live.GlyphHeight());
    }
    if (copy.cursorColumn != live.cursorColumn || copy.cursorRow != live.cursorRow) {
        // The old cell is marked from `copy` before its position is overwritten, so that the
        // cursor is wiped there as well as drawn in its new place.
        AddTextCell(damage, copy, copy.cursorColumn, copy.cursorRow);
        AddTextCell(damage, live, live.cursorColumn, live.cursorRow);
        copy.cursorColumn = live.cursorColumn;
        copy.cursorRow = live.cursorRow;
    }
}

}  // namespace

void PublishFrame(bool now) {
    const auto time = std::chrono::steady_clock::now();
    // A skipped call loses nothing, since the difference stays in video memory for the next
    // comparison.
    if (!now && time - state.lastPublish < kPollPublishInterval) return;
    state.lastPublish = time;
    {
        std::lock_guard lock(state.frameMutex);
        Update(state.frame, pc::machine.video, state.frameDamage);
        // Damage not yet taken from earlier calls counts here too, not just what this call found.
        if (!state.frameDamage.any) return;
    }
    // Only when asked: the main thread takes whatever is newest when it gets to it.
    if (state.announceFrame.exchange(false)) NotifyMainThread(state.frameEvent);
}

bool TakeFrame(pc::Video& out, Damage& damage) {
    std::lock_guard lock(state.frameMutex);
    const Damage& changed = state.frameDamage;
    if (!changed.any) return false;
    const pc::Video& frame = state.frame;
    if (!SameLook(out, frame)) {
        out = frame;
    } else if (frame.mode == pc::VideoMode::Graphics) {
        // Only damaged spans are copied, so `out` must still hold what the previous call left in
        // it.
        for (int y = 0; y < pc::kScreenHeight; ++y) {
            const Damage::Span span = changed.rows[static_cast<std::size_t>(y)];
            if (span.from >= span.to) continue;
            const std::size_t at = static_cast<std::size_t>(y * pc::kScreenWidth + span.from);
            std::memcpy(&out.pixels[at], &frame.pixels[at],
                        static_cast<std::size_t>(span.to - span.from));
        }
    } else {
        out.cells = frame.cells;
        out.cursorColumn = frame.cursorColumn;
        out.cursorRow = frame.cursorRow;
    }
    damage.AddFrom(changed);
    state.frameDamage.Clear();
    return true;
}

void AnnounceNextFrame() {
    state.announceFrame.store(true);
}

}  // namespace window
