// The game in a web page. The module starts the program at once; the page's key handler and
// frame callbacks call the exported functions below while the program is suspended.
#include <emscripten.h>

#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "game/program.h"
#include "hosts/browser/browser.h"
#include "hosts/browser/gamepads.h"
#include "hosts/browser/online.h"
#include "hosts/browser/pacing.h"
#include "keyentry/key_entry.h"
#include "moments/moments.h"
#include "moments/session.h"
#include "platform/devices/key_positions.h"
#include "recording/player.h"
#include "recording/recording.h"
#include "recording/writer.h"
#include "seats/seat_options.h"
#if BRIM_BROWSER_SEATS
#include "recording/reader.h"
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

// A page running ahead of its room logs the keys as the room entered them.
void TellPageRoomKey(const key_entry::Moment& moment, const key_entry::Entry& entry) {
    browser::PageKeyEntered(static_cast<double>(moment.clockMs), static_cast<double>(moment.call),
                            entry.ctrlBreak, entry.key.character, entry.key.scanCode,
                            entry.origin == key_entry::Origin::Bot ? entry.seat : 0);
}

bool runAhead = true;  // --run-ahead off: a seated page only follows the stream, as a spectator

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
        key_entry::Press({.ctrlBreak = true});
        return 1;
    }
    const auto pcKey = pc::KeyAtCode(code);
    if (!pcKey) return 0;
    const auto bios = pc::TranslateKey(pcKey->scanCode, pcKey->block, modifiers);
    if (bios) key_entry::Press({.key = *bios});  // a full buffer drops it, as on a PC
    return 1;
}

// The key with scan code `scanCode` (set 1; `grey`: a grey cursor key), pressed on the page's own
// buttons (touch): the same entry as the keyboard's key, which in a room goes to the room.
EMSCRIPTEN_KEEPALIVE void brimvolt_press(int scanCode, int grey) {
    const auto block = grey ? pc::KeyBlock::Grey : pc::KeyBlock::Main;
    const auto bios = pc::TranslateKey(static_cast<std::uint8_t>(scanCode), block, 0);
    if (bios) key_entry::Press({.key = *bios});
}

// Whether a replay has entered every recorded key.
EMSCRIPTEN_KEEPALIVE int brimvolt_replay_done() {
    return key_entry::Replaying() && recording::PlayedAll() ? 1 : 0;
}

// The program clock, for the page's measure of the tick rate.
EMSCRIPTEN_KEEPALIVE double brimvolt_clock() {
    return static_cast<double>(key_entry::Now().clockMs);
}

// The session so far as a recording's text: a page running ahead of its room keeps the room's.
EMSCRIPTEN_KEEPALIVE const char* brimvolt_recording() {
    return browser::online::RunsAhead() ? browser::online::RoomRecording().c_str()
                                        : session.c_str();
}

// Shows the picture if it changed; `cursorOn` is the text cursor's blink phase.
EMSCRIPTEN_KEEPALIVE void brimvolt_show(int cursorOn) {
    browser::ShowVideo(cursorOn != 0);
}

}  // extern "C"

namespace {

#if BRIM_BROWSER_SEATS
constexpr bool kSeatsBots = true;
#else
constexpr bool kSeatsBots = false;  // this build seats no computer players, only pads, and
                                    // plays no recordings
#endif

// The options the page passes from its address (?bot=2:hard&pad=1=2&clock=12:00:00): those of the
// desktop commands that make sense in a page. False, with `error` set, for anything else.
bool ReadOptions(int argc, char** argv, seats::SeatOptions& seatOptions,
                 std::optional<std::uint32_t>& clock,
                 std::optional<browser::online::JoinOptions>& join, [[maybe_unused]] bool& replay,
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
        // A room of brimvolt-server: --join or --watch HOST[:PORT]/ROOM, --seat N, --name NAME.
        if (option == "--join" || option == "--watch") {
            if (!join) join.emplace();
            if (!net::ParseAddress(value, join->address, error, true)) {
                error = std::string(option) + ": " + error;
                return false;
            }
            if (option == "--watch") join->role = net::Role::Watch;
            continue;
        }
        if (option == "--run-ahead") {
            if (value != "on" && value != "off") {
                error = "--run-ahead takes on or off";
                return false;
            }
            runAhead = value == "on";
            continue;
        }
        if (option == "--token") {  // the tab's seat, kept across a reload
            if (!join) join.emplace();
            if (!net::ValidToken(value)) {
                error = "--token takes a seat's token, 32 hexadecimal digits";
                return false;
            }
            join->token = value;
            continue;
        }
        if (option == "--seat" || option == "--name") {
            if (!join) join.emplace();
            if (option == "--name") {
                if (!net::ValidName(value)) {
                    error = "--name takes 1 to 32 of A-Z a-z 0-9 _ -";
                    return false;
                }
                join->name = value;
            } else {
                if (value.size() != 1 || value[0] < '1' || value[0] > '4') {
                    error = "--seat takes a cycle 1 to 4";
                    return false;
                }
                join->role = net::Role::Seat;
                join->seat = value[0] - '0';
            }
            continue;
        }
        if (kSeatsBots || option == "--pad") {
            const seats::Taken taken = seats::TakeSeatOption(option, value, seatOptions, error);
            if (taken == seats::Taken::Bad) return false;
            if (taken == seats::Taken::Yes && !seatOptions.bots.empty() &&
                seatOptions.bots.back().level == seats::Level::Exec) {
                error = "a page runs no programs: --bot N:exec= needs the desktop game";
                return false;
            }
            if (taken == seats::Taken::Yes) continue;
        }
        error = "unknown option " + std::string(option);
        return false;
    }
    return true;
}

[[noreturn]] void Refuse(const std::string& error) {
    browser::PageWriteStdout("brimvolt: " + error + "\n");
    browser::PageExited(2);
    browser::PagePark();
}

}  // namespace

// In a room: the program is a live replay of the room's stream, from its recording's header on; a
// seated player's runs ahead of it in matches.
[[noreturn]] void PlayRoom(browser::online::JoinOptions join, seats::SeatOptions seatOptions) {
    if (join.address.room.empty()) {
        browser::PageWriteStdout("brimvolt: --seat and --name go with --join\n");
        browser::PageExited(2);
        browser::PagePark();
    }
    if (join.name.empty()) join.name = browser::online::DefaultName(join.role, join.seat);
    join.bots = seatOptions.bots;  // seated by the server, when this page makes the room
    moments::Reset(moments::Timing::RealTime);
    recording::Header header;
    std::string error;
    bool refused = false;
    if (!browser::online::Join(join, header, error, refused)) {
        browser::PageWriteStdout("brimvolt: " + error + "\n");
        browser::PageExited(refused ? net::kStatusRefused : net::kStatusServerGone);
        browser::PagePark();
    }
    moments::JoinSession(header);
    session = recording::HeaderText(header);
    sessionCut = false;
    browser::online::InstallSource(runAhead, &TellPageRoomKey);
    if (!browser::online::RunsAhead()) key_entry::SetObserver(TellPage);
    // The first pad drives the player's own cycle: the room takes no other from this page.
    if (join.role == net::Role::Seat && seatOptions.pads.empty())
        seatOptions.pads.push_back({.seat = join.seat, .pad = 1});
    browser::SetUpGamepads(seatOptions);
    browser::pacing.Start(browser::PageNow());
    RunProgram();
    browser::PagePark();
}

int main(int argc, char** argv) {
    seats::SeatOptions seatOptions;
    std::optional<std::uint32_t> clock;
    std::optional<browser::online::JoinOptions> join;
    bool replay = false;
    std::string error;
    if (!ReadOptions(argc, argv, seatOptions, clock, join, replay, error)) Refuse(error);
    if (join) PlayRoom(*join, seatOptions);

    moments::Reset(moments::Timing::RealTime);
    moments::SessionStart start{.timeOfDay = browser::PageTimeOfDay(), .clock = clock};
#if BRIM_BROWSER_SEATS
    // A replay enters the recorded keys, the bots' among them, at their recorded moments; its
    // start time of day stands unless the address names one, as --clock does on the desktop.
    recording::Recording played;
    if (replay) {
        recording::ReadError readError;
        if (!recording::ReadRecordingOnly(browser::PageReplayText(), played, readError))
            Refuse("the recording, line " + std::to_string(readError.line) + ": " +
                   readError.message);
        start.replay = &played;
        browser::PageUseReplayClock();
    }
    start.installBots = &seats::InstallBots;
#endif
    start.seats = seatOptions;
    const recording::Header header = moments::StartSession(start);
    if (!replay) browser::SetUpGamepads(seatOptions);
    session = recording::HeaderText(header);
    sessionCut = false;
    key_entry::SetObserver(TellPage);
    browser::pacing.Start(browser::PageNow());
    RunProgram();
}
