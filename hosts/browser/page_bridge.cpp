// The calls into the page's script. `Module.page` is the object of hooks the page hands to the
// module when it starts the program (see site/index.html).
#include <emscripten.h>

#include <cstring>
#include <string>

#include "hosts/browser/browser.h"

namespace {

// clang-format off
EM_JS(double, page_time_of_day, (), {
    const now = new Date();
    const midnight = new Date(now.getFullYear(), now.getMonth(), now.getDate());
    return Math.floor((now - midnight) / 10);
});

// Module.programMs counts the real time the program has run between its suspensions: its own
// share of the page's thread.
EM_ASYNC_JS(void, page_await_key, (), {
    Module.programMs = (Module.programMs || 0) + performance.now() - (Module.awakeSince || 0);
    await Module.page.awaitKey();
    Module.awakeSince = performance.now();
});

// A session the page has left (for a replay, or a new start) never wakes again.
EM_ASYNC_JS(void, page_sleep, (double ms, double wakeClockMs), {
    Module.programMs = (Module.programMs || 0) + performance.now() - (Module.awakeSince || 0);
    await new Promise(resolve => setTimeout(resolve, ms));
    if (Module.page.stopped) await new Promise(() => {});
    Module.awakeSince = performance.now();
    Module.page.woke(wakeClockMs);
});

// A replay's time: the viewer's clock, which pauses, steps and runs faster or slower.
EM_ASYNC_JS(void, page_replay_sleep, (double ms, double wakeClockMs), {
    Module.programMs = (Module.programMs || 0) + performance.now() - (Module.awakeSince || 0);
    await Module.page.replayClock.sleep(ms);
    if (Module.page.stopped) await new Promise(() => {});
    Module.awakeSince = performance.now();
    Module.page.woke(wakeClockMs);
});

EM_JS(double, page_replay_now, (), {
    return Module.page.replayClock.now();
});

EM_JS(void, page_replay_cut, (), {
    Module.page.replayCut();
});

EM_JS(int, page_replay_size, (), {
    return Module.page.replayText.length;
});

EM_JS(void, page_replay_copy, (char* out, int size), {
    // A recording is ASCII: one byte a character.
    stringToUTF8(Module.page.replayText, out, size);
});

EM_ASYNC_JS(void, page_park, (), {
    await new Promise(() => {});
});

EM_JS(void, page_present, (const std::uint8_t* rgba, int width, int height, int textMode, int x,
                          int y, int dirtyWidth, int dirtyHeight), {
    Module.page.present(new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4), width,
                        height, textMode != 0, [ x, y, dirtyWidth, dirtyHeight ]);
});

EM_JS(void, page_speaker, (int hz, double clockMs), {
    Module.page.speaker(hz, clockMs);
});

EM_JS(void, page_write_stdout, (const char* utf8, int length), {
    Module.page.stdout(UTF8ToString(utf8, length));
});

EM_JS(void, page_exited, (int code), {
    Module.page.exited(code);
});

EM_JS(void, page_key_entered, (double clockMs, double call, int ctrlBreak, int character,
                               int scanCode, int bySeat), {
    Module.page.keyEntered(
        {clockMs, call, ctrlBreak : ctrlBreak != 0, character, scanCode, bySeat});
});
// clang-format on

}  // namespace

namespace browser {
namespace {

bool replayClock = false;

}  // namespace

double PageNow() {
    return replayClock ? page_replay_now() : emscripten_get_now();
}

std::string PageReplayText() {
    std::string text(static_cast<std::size_t>(page_replay_size()), '\0');
    page_replay_copy(text.data(), static_cast<int>(text.size()) + 1);
    text.resize(std::strlen(text.c_str()));
    return text;
}

void PageReplayCut() {
    page_replay_cut();
}

void PageUseReplayClock() {
    replayClock = true;
}

std::uint32_t PageTimeOfDay() {
    return static_cast<std::uint32_t>(page_time_of_day());
}

void PageSleep(double ms, double wakeClockMs) {
    if (replayClock)
        page_replay_sleep(ms > 0 ? ms : 0, wakeClockMs);
    else
        page_sleep(ms > 0 ? ms : 0, wakeClockMs);
}

void PageAwaitKey() {
    page_await_key();
}

void PagePresent(const std::uint8_t* rgba, int width, int height, bool textMode, Box dirty) {
    page_present(rgba, width, height, textMode ? 1 : 0, dirty.x, dirty.y, dirty.width,
                 dirty.height);
}

void PageSpeaker(int hz, double clockMs) {
    page_speaker(hz, clockMs);
}

void PageWriteStdout(std::string_view utf8) {
    page_write_stdout(utf8.data(), static_cast<int>(utf8.size()));
}

void PageExited(int code) {
    page_exited(code);
}

void PageKeyEntered(double clockMs, double call, bool ctrlBreak, std::uint8_t character,
                    std::uint8_t scanCode, int bySeat) {
    page_key_entered(clockMs, call, ctrlBreak ? 1 : 0, character, scanCode, bySeat);
}

void PagePark() {
    for (;;)
        page_park();
}

}  // namespace browser
