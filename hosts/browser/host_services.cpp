// The host functions as the browser provides them. The program suspends only in here; keys posted
// by the page's key handler meanwhile enter the buffer at the next host call, as on every host.
#include <algorithm>
#include <optional>
#include <string>

#include "hosts/browser/browser.h"
#include "hosts/browser/data_files.h"
#include "hosts/browser/online.h"
#include "hosts/browser/pacing.h"
#include "keyentry/key_entry.h"
#include "platform/cp850.h"
#include "platform/devices/machine.h"
#include "platform/host.h"
#include "recording/player.h"

namespace browser {
namespace {

// The picture goes up as the program suspends, at most about once a frame (see pacing.h): the
// page then has nothing to call back for.
void Suspend(double ms, std::uint64_t wakeClockMs) {
    ShowVideoNow();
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

// In a room, the stream stopped before the program did: the page says why and the program ends
// as the headless client does.
[[noreturn]] void StreamStopped() {
    host::WriteStdout("\r\nbrimvolt: " + online::StoppedText() + "\r\n");
    host::Exit(online::StoppedStatus());
}

// In a room, the picture went apart from the room's: the page starts the program again, which
// catches up with the room; after a few fresh starts it gives up, as a window does.
[[noreturn]] void Apart() {
    if (online::StartAgain()) PagePark();
    host::WriteStdout("\r\nbrimvolt: the picture keeps differing from the room's\r\n");
    host::Exit(net::kStatusMismatch);
}

// In a room, the entries of the call enter only while the picture agrees with the room's.
void EnterFromRoom() {
    key_entry::EnterPosted();
    if (online::Apart()) Apart();
}

void EnterKeysNow() {
    const key_entry::Moment now = key_entry::BeginCall();
    // In a room the call passes once the stream has covered it.
    if (online::Joined()) {
        if (!online::AwaitCovered(now)) StreamStopped();
        EnterFromRoom();
    } else {
        key_entry::EnterPosted();
    }
    StopIfCut();
    key_entry::Drive();
}

}  // namespace
}  // namespace browser

namespace host {

using browser::pacing;

void WaitMilliseconds(std::uint32_t ms) {
    const double now = browser::PageNow();
    double sleep = 0;
    if (!browser::online::Joined()) {
        sleep = pacing.Wait(ms, now);
    } else if (browser::online::FastForwarding(key_entry::Now().clockMs)) {
        // Far behind a room's stream (a late joiner), the program catches up without waiting.
        pacing.Blocked(now);
    } else if (ms != 0) {
        // A room's wait ends when the jitter buffer says.
        const std::uint64_t until = key_entry::Now().clockMs + ms;
        sleep = pacing.WaitUntil(
            browser::online::PlayoutDeadline(until, ms, pacing.LastWaitEnd(now)), now);
    }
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
    if (browser::online::Joined()) {
        // In a room the clock follows the server's through the block, and the keys come in the
        // stream.
        while (!ready()) {
            std::uint64_t next = 0;
            if (!browser::online::AwaitInBlock(key_entry::Now().call, key_entry::Now().clockMs,
                                               next)) {
                if (browser::online::Apart()) browser::Apart();
                browser::StreamStopped();
            }
            key_entry::SetClock(next);
            // The entries of one moment enter together, once the stream has covered it: the
            // first may come before the others.
            if (!browser::online::AwaitCovered(key_entry::Now())) browser::StreamStopped();
            browser::EnterFromRoom();
        }
        pacing.Blocked(browser::PageNow());
        return;
    }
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
    // The program's current directory is the root, where the data files are.
    std::string_view path = name;
    while (path.starts_with("./") || path.starts_with("/"))
        path.remove_prefix(path.front() == '/' ? 1 : 2);
    for (std::size_t i = 0; i < browser::kDataFileCount; ++i) {
        const browser::DataFile& file = browser::kDataFiles[i];
        if (path == file.name) return std::vector<std::uint8_t>(file.bytes, file.bytes + file.size);
    }
    return std::nullopt;
}

void Exit(int code) {
    // The canvas keeps the last picture: a stop's report stays on the text console.
    browser::ShowVideo(false);
    browser::PageExited(code);
    browser::PagePark();
}

}  // namespace host
