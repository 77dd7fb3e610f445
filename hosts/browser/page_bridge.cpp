// The calls into the page's script. `Module.page` is the object of hooks the page hands to the
// module when it starts the program (see site/index.html).
#include <emscripten.h>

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

EM_ASYNC_JS(void, page_sleep, (double ms, double wakeClockMs), {
    Module.programMs = (Module.programMs || 0) + performance.now() - (Module.awakeSince || 0);
    await new Promise(resolve => setTimeout(resolve, ms));
    Module.awakeSince = performance.now();
    Module.page.woke(wakeClockMs);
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

double PageNow() {
    return emscripten_get_now();
}

std::uint32_t PageTimeOfDay() {
    return static_cast<std::uint32_t>(page_time_of_day());
}

void PageSleep(double ms, double wakeClockMs) {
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
