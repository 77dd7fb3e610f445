// The browser host's pieces. The program runs on the page's only thread: it suspends (ASYNCIFY)
// inside the host calls, and the page's events, timers and frames run while it is suspended.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/devices/pc_keyboard.h"

namespace browser {

// --- What the page provides (page_bridge.cpp).

// Milliseconds on the page's monotonic clock.
double PageNow();
// The local time of day now, in hundredths of a second since midnight.
std::uint32_t PageTimeOfDay();
// Suspends the program for about `ms` milliseconds (0: only lets the page run); it wakes with
// its clock at `wakeClockMs`, which the page notes beside the real time, for its tick rate.
void PageSleep(double ms, double wakeClockMs);
// Suspends the program until the page's key handler has posted something.
void PageAwaitKey();
// Puts the part `dirty` of an RGBA picture on the canvas.
struct Box {
    int x, y, width, height;
};
void PagePresent(const std::uint8_t* rgba, int width, int height, bool textMode, Box dirty);
// The speaker changes to `hz` (0: off) at program time `clockMs`.
void PageSpeaker(int hz, double clockMs);
// Standard output, as UTF-8.
void PageWriteStdout(std::string_view utf8);
// The program ended with `code`.
void PageExited(int code);
// A key (or Ctrl-Break) entered the keyboard buffer at this moment: the page's log of the session.
// `bySeat` is the cycle whose computer player pressed it, 0 for the keyboard.
void PageKeyEntered(double clockMs, double call, bool ctrlBreak, std::uint8_t character,
                    std::uint8_t scanCode, int bySeat);
// The recording the page opened for a replay.
std::string PageReplayText();
// From now on the program's time is the page's replay clock, which the viewer pauses, steps and
// speeds up, in place of real time.
void PageUseReplayClock();
// A replay reached its recording's cut: the keys after it were lost, so it ends there.
void PageReplayCut();
// Never returns: the program stays suspended for good.
[[noreturn]] void PagePark();

// --- The canvas (screen.cpp).

// Shows the video memory if it changed since last shown, or when the cursor's phase did.
void ShowVideo(bool cursorOn);
// The same, in the cursor's present phase.
void ShowVideoNow();

}  // namespace browser
