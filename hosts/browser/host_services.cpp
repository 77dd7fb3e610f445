// The page's face for the host-call driver, and the host functions the driver leaves to it. The
// program suspends only in here; keys posted by the page's key handler meanwhile enter the buffer
// at the next host call, as on every host.
#include <algorithm>
#include <optional>
#include <string>

#include "hosts/browser/browser.h"
#include "hosts/browser/data_files.h"
#include "hosts/browser/online.h"
#include "hosts/browser/pacing.h"
#include "keyentry/key_entry.h"
#include "moments/face.h"
#include "platform/cp850.h"
#include "platform/host.h"

namespace browser {
namespace {

// The picture goes up as the program suspends, at most about once a frame (see pacing.h): the
// page then has nothing to call back for.
void Suspend(double ms, std::uint64_t wakeClockMs) {
    ShowVideoNow();
    PageSleep(ms, static_cast<double>(wakeClockMs));
    pacing.Resumed(PageNow());
}

// In a room, the stream stopped before the program did: a lost connection is joined again; else
// the page says why and the program ends as the headless client does.
[[noreturn]] void StreamStopped() {
    if (online::Rejoin()) PagePark();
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

// Running ahead, the program went past news it could no longer go back for: the page starts it
// afresh, uncounted, and it catches up with the room.
[[noreturn]] void Behind() {
    online::StartOver();
    PagePark();
}

}  // namespace
}  // namespace browser

namespace moments::face {

using browser::pacing;

double Now() {
    return browser::PageNow();
}

void SleepUntil(double realMs, std::uint64_t clockMs) {
    browser::PageSleep(realMs - browser::PageNow(), static_cast<double>(clockMs));
}

void Pace(std::uint32_t ms, std::uint64_t untilMs) {
    const double now = browser::PageNow();
    double sleep = 0;
    if (!browser::online::InRoom()) {
        sleep = pacing.Wait(ms, now);
    } else if (browser::online::FastForwarding(key_entry::Now().clockMs)) {
        // Far behind a room's stream (a late joiner), the program catches up without waiting.
        pacing.Blocked(now);
    } else if (ms != 0) {
        // A room's wait ends when the jitter buffer says.
        sleep = pacing.WaitUntil(
            browser::online::PlayoutDeadline(untilMs, ms, pacing.LastWaitEnd(now)), now);
    }
    if (sleep > 0 || pacing.MustYield(browser::PageNow())) browser::Suspend(sleep, untilMs);
}

void Show(Call call) {
    browser::online::RerunEnded();  // the first call after a rollback's re-run shows the present
    if (call == Call::Poll && pacing.MustYield(browser::PageNow()))
        browser::Suspend(0, key_entry::Now().clockMs);
}

void AtMoment(Call, const key_entry::Moment&) {}

// An idle program's picture goes up at once; the time blocked was the player's, not owed to the
// waits.
void Blocked() {
    browser::ShowVideoNow();
}
void Unblocked() {
    pacing.Blocked(browser::PageNow());
}

void AwaitKeys() {
    browser::PageAwaitKey();
}

bool InRoom() {
    return browser::online::InRoom();
}

std::uint64_t RoomStep(const key_entry::Moment& now) {
    std::uint64_t next = 0;
    if (!browser::online::AwaitInBlock(now.call, now.clockMs, next)) {
        if (browser::online::Apart()) browser::Apart();
        browser::StreamStopped();
    }
    return next;
}

// The entries of one moment enter together, once the stream has covered it (the first may come
// before the others), and only while the picture agrees with the room's.
void RoomCovered(const key_entry::Moment& now) {
    if (!browser::online::AwaitCovered(now)) browser::StreamStopped();
}
void RoomChecked() {
    if (browser::online::Apart()) browser::Apart();
    if (browser::online::Behind()) browser::Behind();
}

// The page keeps real time: a block never jumps the clock.
std::optional<std::uint64_t> NextOwnKey() {
    return std::nullopt;
}
void PassTo(std::uint64_t) {}

// A replay that reached its recording's cut: the page keeps the picture and says so. One that
// ended stays as it is.
void NoMoreKeys(bool cut) {
    if (!cut)
        for (;;)
            browser::PageAwaitKey();
    browser::ShowVideoNow();
    browser::PageReplayCut();
    browser::PagePark();
}

void Play(int hz, std::uint64_t clockMs) {
    browser::PageSpeaker(hz > 0 ? hz : 0, static_cast<double>(clockMs));
}

}  // namespace moments::face

namespace host {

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
