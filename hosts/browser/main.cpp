// The game in a web page. The module starts the program at once; the page's key handler and
// frame callbacks call the exported functions below while the program is suspended.
#include <emscripten.h>

#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "game/program.h"
#include "hosts/browser/browser.h"
#include "hosts/browser/pacing.h"
#include "keyentry/key_entry.h"
#include "recording/player.h"
#include "recording/recording.h"
#include "recording/writer.h"
#if BRIM_BROWSER_SEATS
#include "recording/reader.h"
#include "seats/seat_options.h"
#include "seats/seating.h"
#endif

namespace {

char keyCode[32];  // the KeyboardEvent.code of the key being pressed, written by the page

// The session as a recording, which the page offers for download and the headless runner
// replays to the same end.
std::string session;
bool sessionCut = false;  // it reached the size limit

// The page keeps a log of when each key entered, and the recording.
void TellPage(const key_entry::Moment& moment, const key_entry::Entry& entry) {
    // At the recordings' size limit the recording ends, marked as cut, as on the desktop.
    const std::string line = recording::EntryLine(moment, entry);
    if (!sessionCut && session.size() + line.size() + 4 > recording::kSizeLimit) {
        session += "cut\n";
        sessionCut = true;
    }
    if (!sessionCut) session += line;
    browser::PageKeyEntered(static_cast<double>(moment.clockMs), static_cast<double>(moment.call),
                            entry.ctrlBreak, entry.key.character, entry.key.scanCode,
                            entry.origin == key_entry::Origin::Bot ? entry.seat : 0);
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE char* brimvolt_key_code() {
    return keyCode;
}

// A key went down; `modifiers` are the PC's shift flags (pc::kShift...). Returns whether the key
// is one of the PC's, which the page then keeps from the browser.
EMSCRIPTEN_KEEPALIVE int brimvolt_key_down(unsigned modifiers) {
    const std::string_view code(keyCode, strnlen(keyCode, sizeof keyCode));
    if ((modifiers & pc::kCtrl) && (code == "Pause" || code == "ScrollLock")) {
        key_entry::Post({.ctrlBreak = true});
        return 1;
    }
    const auto pcKey = browser::PcKeyForCode(code);
    if (!pcKey) return 0;
    const auto bios = pc::TranslateKey(pcKey->scanCode, pcKey->block, modifiers);
    if (bios) key_entry::Post({.key = *bios});  // a full buffer drops it on entry, as on a PC
    return 1;
}

// The key with scan code `scanCode` (set 1; `grey`: a grey cursor key), pressed on the page's own
// buttons: the same entry as the keyboard's key.
EMSCRIPTEN_KEEPALIVE void brimvolt_press(int scanCode, int grey) {
    const auto block = grey ? pc::KeyBlock::Grey : pc::KeyBlock::Main;
    const auto bios = pc::TranslateKey(static_cast<std::uint8_t>(scanCode), block, 0);
    if (bios) key_entry::Post({.key = *bios});
}

// Whether a replay has entered every recorded key.
EMSCRIPTEN_KEEPALIVE int brimvolt_replay_done() {
    return key_entry::Replaying() && recording::PlayedAll() ? 1 : 0;
}

// The program clock, for the page's measure of the tick rate.
EMSCRIPTEN_KEEPALIVE double brimvolt_clock() {
    return static_cast<double>(key_entry::Now().clockMs);
}

// The session so far as a recording's text.
EMSCRIPTEN_KEEPALIVE const char* brimvolt_recording() {
    return session.c_str();
}

// Shows the picture if it changed; `cursorOn` is the text cursor's blink phase.
EMSCRIPTEN_KEEPALIVE void brimvolt_show(int cursorOn) {
    browser::ShowVideo(cursorOn != 0);
}

}  // extern "C"

namespace {

#if BRIM_BROWSER_SEATS
using Seats = seats::SeatOptions;
#else
struct Seats {};  // this build seats no computer players and plays no recordings
#endif

// The options the page passes from its address (?bot=2:hard&clock=12:00:00): those of the desktop
// commands that make sense in a page. False, with `error` set, for anything else.
bool ReadOptions(int argc, char** argv, [[maybe_unused]] Seats& seatOptions,
                 std::optional<std::uint32_t>& clock, [[maybe_unused]] bool& replay,
                 std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (i + 1 >= argc) {
            error = "missing value for " + std::string(option);
            return false;
        }
        const std::string_view value = argv[++i];
#if BRIM_BROWSER_SEATS
        if (option == "--replay" && value == "page") {  // the page hands over the recording
            replay = true;
            continue;
        }
#endif
        if (option == "--clock") {
            std::uint32_t hundredths = 0;
            if (!recording::ParseTimeOfDay(value, hundredths)) {
                error = "--clock takes HH:MM:SS[.hh]";
                return false;
            }
            clock = hundredths;
            continue;
        }
#if BRIM_BROWSER_SEATS
        const seats::Taken taken = seats::TakeSeatOption(option, value, seatOptions, error);
        if (taken == seats::Taken::Bad) return false;
        if (taken == seats::Taken::Yes) continue;
#endif
        error = "unknown option " + std::string(option);
        return false;
    }
    return true;
}

}  // namespace

namespace {

[[noreturn]] void Refuse(const std::string& error) {
    browser::PageWriteStdout("brimvolt: " + error + "\n");
    browser::PageExited(2);
    browser::PagePark();
}

}  // namespace

int main(int argc, char** argv) {
    Seats seatOptions;
    std::optional<std::uint32_t> clock;
    bool replay = false;
    std::string error;
    if (!ReadOptions(argc, argv, seatOptions, clock, replay, error)) Refuse(error);

    key_entry::Reset();
    recording::Header header{.startHundredths = clock ? *clock : browser::PageTimeOfDay(),
                             .startGiven = true};
#if BRIM_BROWSER_SEATS
    if (replay) {
        // A replay enters the recorded keys, the bots' among them, at their recorded moments.
        recording::Recording played;
        recording::ReadError readError;
        if (!recording::ReadRecordingOnly(browser::PageReplayText(), played, readError))
            Refuse("the recording, line " + std::to_string(readError.line) + ": " +
                   readError.message);
        // Its start time of day, unless the address names one, as --clock does on the desktop.
        if (played.header.startGiven && !clock)
            header.startHundredths = played.header.startHundredths;
        header.seats = played.header.seats;
        recording::Play(std::move(played.entries), played.cut);
        browser::PageUseReplayClock();
    } else {
        seats::AddRecordedSeats(seatOptions, header);
        seats::InstallBots(seatOptions.bots, seatOptions.seed);
    }
#endif
    key_entry::SetStartTimeOfDay(header.startHundredths);
    session = recording::HeaderText(header);
    sessionCut = false;
    key_entry::SetObserver(TellPage);
    browser::pacing.Start(browser::PageNow());
    RunProgram();
}
