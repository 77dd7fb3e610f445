// The host functions as the browser provides them. The program suspends only in here; keys posted
// by the page's key handler meanwhile enter the buffer at the next host call, as on every host.
#include <algorithm>
#include <optional>
#include <string>

#include "hosts/browser/browser.h"
#include "hosts/browser/pacing.h"
#include "hosts/common/desktop_io.h"
#include "keyentry/key_entry.h"
#include "platform/cp850.h"
#include "platform/devices/machine.h"
#include "platform/host.h"
#include "recording/player.h"

namespace browser {
namespace {

void Suspend(double ms, std::uint64_t wakeClockMs) {
    PageRequestFrame();
    PageSleep(ms, static_cast<double>(wakeClockMs));
    pacing.Resumed(PageNow());
}

// A replay of a cut recording ends where the cut is: the page keeps the picture and says so.
void StopIfCut() {
    if (!recording::CutReached()) return;
    ShowVideoNow();
    PageReplayCut();
    PagePark();
}

void EnterKeysNow() {
    key_entry::BeginCall();
    key_entry::EnterPosted();
    StopIfCut();
    key_entry::Drive();
}

}  // namespace
}  // namespace browser

namespace host {

using browser::pacing;

void WaitMilliseconds(std::uint32_t ms) {
    const double sleep = pacing.Wait(ms, browser::PageNow());
    if (sleep > 0 || pacing.MustYield(browser::PageNow()))
        browser::Suspend(sleep, key_entry::Now().clockMs + ms);
    key_entry::AdvanceClock(ms);
    browser::EnterKeysNow();
}

void WaitForKey(bool orBreak) {
    browser::EnterKeysNow();
    auto ready = [orBreak] {
        return !pc::machine.keyboard.Empty() || (orBreak && pc::machine.keyboard.BreakPending());
    };
    if (ready()) return;
    // An idle program's picture goes up at once; while blocked, the program clock runs with
    // real time.
    browser::ShowVideoNow();
    const double start = browser::PageNow();
    const std::uint64_t startClock = key_entry::Now().clockMs;
    // A replay waits until the recorded clock of the next entry of this call; when the recording
    // has none, it has ended, and the page stays as it is.
    while (key_entry::Replaying() && !ready()) {
        const std::optional<std::uint64_t> next = key_entry::NextRecordedClock();
        browser::StopIfCut();
        if (!next) {
            browser::PageAwaitKey();
            continue;
        }
        const double due = start + static_cast<double>(std::max(*next, startClock) - startClock);
        browser::PageSleep(due - browser::PageNow(), static_cast<double>(*next));
        key_entry::SetClock(*next);
        key_entry::EnterPosted();
        browser::StopIfCut();
    }
    while (!ready()) {
        browser::PageAwaitKey();
        const double blocked = browser::PageNow() - start;
        key_entry::SetClock(startClock + static_cast<std::uint64_t>(blocked));
        key_entry::EnterPosted();
    }
    pacing.Blocked(browser::PageNow());
}

void PollKeyboard() {
    if (pacing.MustYield(browser::PageNow())) browser::Suspend(0, key_entry::Now().clockMs);
    browser::EnterKeysNow();
}

void Speaker(int hz) {
    browser::PageSpeaker(hz > 0 ? hz : 0, static_cast<double>(key_entry::Now().clockMs));
}

std::uint32_t TimeOfDayHundredths() {
    return key_entry::TimeOfDayHundredths();
}

void WriteStdout(std::string_view bytes) {
    // The page shows text as Unicode; control bytes (the line ends) pass as they are.
    std::string utf8;
    for (const char byte : bytes) {
        const auto code = static_cast<std::uint8_t>(byte);
        const char32_t ch = code < 0x20 ? code : cp850::kUnicode[code];
        if (ch < 0x80) {
            utf8 += static_cast<char>(ch);
        } else if (ch < 0x800) {
            utf8 += static_cast<char>(0xC0 | (ch >> 6));
            utf8 += static_cast<char>(0x80 | (ch & 0x3F));
        } else {
            utf8 += static_cast<char>(0xE0 | (ch >> 12));
            utf8 += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (ch & 0x3F));
        }
    }
    browser::PageWriteStdout(utf8);
}

std::optional<std::vector<std::uint8_t>> ReadFile(const std::string& name) {
    return desktop::ReadWholeFile(name);
}

void Exit(int code) {
    // The canvas keeps the last picture: a stop's report stays on the text console.
    browser::ShowVideo(false);
    browser::PageExited(code);
    browser::PagePark();
}

}  // namespace host
