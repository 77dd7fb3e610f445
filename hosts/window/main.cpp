// The windowed game. The program runs on a thread of its own, as if it had the PC to itself; the
// main thread keeps the window alive: events, keys, the picture, the speaker.
#include <SDL.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "hosts/common/png_file.h"
#include "hosts/common/real_time.h"
#include "hosts/common/standard_streams.h"
#include "hosts/window/display_lost.h"
#include "hosts/window/gamepads.h"
#include "hosts/window/host_state.h"
#include "hosts/window/key_map.h"
#include "hosts/window/lobby.h"
#include "hosts/window/lost_report.h"
#include "hosts/window/online.h"
#include "hosts/window/options.h"
#include "hosts/window/quiet_stderr.h"
#include "hosts/window/screen.h"
#include "hosts/window/screenshot.h"
#include "hosts/window/session_keys.h"
#include "hosts/window/shared_frame.h"
#include "hosts/window/speaker.h"
#include "keyentry/key_entry.h"
#include "moments/moments.h"
#include "moments/rollback.h"
#include "moments/state.h"
#include "net/client.h"
#include "net/protocol.h"
#include "platform/devices/key_positions.h"
#include "platform/devices/machine.h"
#include "platform/devices/pc_keyboard.h"
#include "recording/player.h"
#include "recording/writer.h"
#include "seats/arena_view.h"

namespace {

using window::state;

// A PC's text cursor blinks at a sixteenth of the 70 Hz frame rate.
constexpr Uint32 kCursorHalfPeriodMs = 114;
constexpr int kInterruptedExitCode = 255;
// The program ran, but a file it was asked for (the recording, the tone log, the final shot)
// could not be written whole; in place of the program's own exit code.
constexpr int kOutputFailedExitCode = 5;
// How long the title tells where a screenshot went.
constexpr Uint32 kTitleNoticeMs = 4000;
constexpr const char* kTitle = "BrimVOLT";
std::string title = kTitle;  // in a room, with the room's address

// How long the notice over the picture tells it too.
constexpr Uint32 kPictureNoticeMs = 2000;
// The window's class, which the desktop entry's StartupWMClass names.
constexpr const char* kWindowClass = "brimvolt";

window::Options options;
window::SessionKeys sessionKeys;
pc::Video shown;  // the picture on screen; large, so not on the stack

struct Loop {
    bool quit = false;     // the window closed or a signal came: end at once
    bool ended = false;    // the program ended and its thread is done
    bool holding = false;  // a stop's report stays up until a key or the window closing
    bool done = false;
    bool replayStopped = false;  // Esc during a replay: the window closes with exit code 0
    // Look for a new picture at the next refresh: one was announced, or the program has been
    // drawing (while it keeps drawing, each refresh takes what it drew, unannounced).
    bool frameWaiting = false;
    int exitCode = 0;
    Uint32 titleBackAt = 0;    // when the title notice goes, or 0
    std::string titleFigures;  // the round trip and the rollbacks the title says
    Uint32 noticeGoesAt = 0;   // when the notice over the picture goes, or 0
    bool matchBegun = false;   // in a room: a match has shown, and the room's link has gone
};

std::string Capitalised(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
        text[0] = static_cast<char>(text[0] - 32);
    return text;
}

// Starts the program over in place, from the state it began with (RunProgramInRoom's `start`).
void StartOver(const moments::State& start) {
    std::fprintf(stderr, "brimvolt: news came too late to go back for; catching up\n");
    moments::Load(start);
    moments::ResetTicks();
    window::online::StartOver();
}

// The program's run in a room. Running ahead of the room, news of a match that came once the
// program was at the match's outcome takes it back into the match: with nothing of the program
// left on the stack, the latest kept tick before the news is put back and the program goes on from
// that tick's start. News older than every tick kept, or a rollback the driver could not make,
// start it over in place: the state it began with is put back, and it catches up with the room from
// the stream's start.
void RunProgramInRoom() {
    static moments::State start;  // large: not on the stack
    const bool again = window::online::RunsAhead();
    if (again) moments::Save(start);
    for (;;) {
        try {
            moments::rollback::RunProgramGoingBack();
        } catch (const net::client::StreamStopped& stopped) {
            if (!again || !stopped.restart || stopped.counted) throw;
        }
        StartOver(start);
    }
}

void RunGame() {
    state.gameThread = std::this_thread::get_id();
    int code = 0;
    try {
        RunProgramInRoom();
    } catch (const window::ProgramExit& exit) {
        code = exit.code;
    } catch (const net::client::StreamStopped& stopped) {
        // The room's stream stopped before the program ended: the program stays where it was,
        // with a line that says why.
        code = net::kStatusServerGone;
        const bool rejoin = !stopped.restart && net::client::MayReconnect();
        state.stop.store(stopped.restart && !stopped.counted ? window::HostState::Stop::CatchUp
                         : stopped.restart                   ? window::HostState::Stop::Restart
                         : rejoin                            ? window::HostState::Stop::Rejoin
                                                             : window::HostState::Stop::Lost);
        if (!stopped.restart && !rejoin)
            window::WriteLostReport(pc::machine.video, Capitalised(window::online::StopWords()) +
                                                           ": " + window::online::StopText() + ".");
    }
    window::PublishFrame(true);  // the last picture, a stop's report on it
    state.exitCode.store(code);
    window::NotifyMainThread(state.gameEndedEvent);
}

// SIGINT, SIGTERM and SIGHUP (the terminal closed) are taken by a thread of their own, which asks
// the main thread to quit; a signal handler could not wake the main thread's event wait from
// another thread.
void WatchForInterrupts() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // every thread started from here on too
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    std::thread([signals] {
        int signal = 0;
        sigwait(&signals, &signal);
        state.interrupted.store(true);
        window::NotifyMainThread(SDL_QUIT);
    }).detach();
}

// Closes the window and the sound; nothing is pushed to SDL's event queue after this.
void CloseWindowAndSound(window::Screen& screen) {
    {
        std::lock_guard lock(state.eventMutex);
        state.sdlUp = false;
    }
    window::CloseSpeaker();
    window::CloseScreen(screen);
}

// --final-shot: the last picture shown, at its native size, without the blinking cursor.
bool WriteFinalShot() {
    if (options.finalShot.empty()) return true;
    pc::Picture picture;
    pc::ScanOut(shown, picture, false);
    if (png_file::Write(picture, options.finalShot)) return true;
    std::fprintf(stderr, "brimvolt: cannot write %s: %s\n", options.finalShot.c_str(),
                 std::strerror(errno));
    return false;
}

// The session's files finished: the recording made whole, the final shot written. False when
// any of them, or the tone log, could not be written.
bool FinishOutput() {
    // A replay that stopped at its recording's cut is recorded as cut again.
    const bool recorded = recording::StopRecording(!recording::CutReached());
    const bool shot = WriteFinalShot();
    return recorded && shot && !state.tonesLog.failed;
}

// Print Screen: like on a PC, it puts nothing in the keyboard buffer.
void SaveScreenshot(window::Screen& screen, Loop& loop) {
    const std::string folder = window::PicturesFolder();
    const std::string path = window::SaveScreenshot(screen.picture, folder);
    const std::string notice =
        path.empty() ? "cannot save the picture in " + folder : "picture saved as " + path;
    SDL_SetWindowTitle(screen.window, (title + " - " + notice).c_str());
    loop.titleBackAt = std::max<Uint32>(1, SDL_GetTicks() + kTitleNoticeMs);
    // Also over the picture, for a player in full screen, who sees no title.
    window::SetNotice(screen, notice);
    loop.noticeGoesAt = std::max<Uint32>(1, SDL_GetTicks() + kPictureNoticeMs);
}

bool IsModifier(SDL_Scancode key) {
    return (key >= SDL_SCANCODE_LCTRL && key <= SDL_SCANCODE_RGUI) ||
           key == SDL_SCANCODE_CAPSLOCK || key == SDL_SCANCODE_NUMLOCKCLEAR ||
           key == SDL_SCANCODE_SCROLLLOCK;
}

void HandleKey(window::Screen& screen, const SDL_KeyboardEvent& event, Loop& loop) {
    const SDL_Keysym& key = event.keysym;
    if ((key.scancode == SDL_SCANCODE_RETURN || key.scancode == SDL_SCANCODE_KP_ENTER) &&
        (key.mod & KMOD_ALT)) {
        if (!event.repeat) window::ToggleFullscreen(screen);
        return;
    }
    if (key.scancode == SDL_SCANCODE_PRINTSCREEN) {
        if (!event.repeat) SaveScreenshot(screen, loop);
        return;
    }
    if (loop.holding) {
        // The program has ended; a key only closes its last words.
        if (!IsModifier(key.scancode)) loop.done = true;
        return;
    }
    if (loop.ended) return;
    // In a room, F1 opens the lobby, which then takes the keyboard.
    if (window::online::InRoom() && window::lobby::TakeKey(key)) return;
    // A replay takes no keys from the keyboard; Esc stops it.
    if (sessionKeys.replaying) {
        if (key.scancode == SDL_SCANCODE_ESCAPE) loop.quit = loop.replayStopped = true;
        return;
    }
    if (window::IsCtrlBreak(key)) {
        key_entry::Press({.ctrlBreak = true});
        return;
    }
    const auto pcKey = pc::KeyAtUsage(key.scancode);
    if (!pcKey) return;
    const auto bios = pc::TranslateKey(pcKey->scanCode, pcKey->block, window::PcModifiers(key.mod));
    if (bios) key_entry::Press({.key = *bios});  // a full buffer drops it on entry, as on a PC
}

void HandleWindowEvent(window::Screen& screen, const SDL_WindowEvent& event) {
    switch (event.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            window::SurfaceChanged(screen);
            window::KeepMinimumSize(screen);
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            window::Reshow(screen);
            break;
        default:
            break;
    }
}

void HandleEvent(window::Screen& screen, const SDL_Event& event, Loop& loop) {
    if (event.type == SDL_QUIT || state.interrupted.load()) {
        // A stop's report already read: the program's own exit code; otherwise 255 at once.
        if (loop.holding && !state.interrupted.load())
            loop.done = true;
        else
            loop.quit = true;
    } else if (event.type == SDL_KEYDOWN) {
        HandleKey(screen, event.key, loop);
    } else if (event.type == SDL_TEXTINPUT) {
        window::lobby::TakeText(event.text.text);
    } else if (loop.ended || sessionKeys.replaying ? event.type >= SDL_CONTROLLERAXISMOTION &&
                                                         event.type <= SDL_CONTROLLERDEVICEREMAPPED
                                                   : window::HandleGamepadEvent(event, shown)) {
        // a pad's: taken, or dropped once the program ended and during a replay
    } else if (event.type == SDL_WINDOWEVENT) {
        HandleWindowEvent(screen, event.window);
    } else if (event.type == state.frameEvent) {
        loop.frameWaiting = true;
    } else if (event.type == state.gameEndedEvent) {
        loop.ended = true;
        loop.frameWaiting = true;
        loop.exitCode = state.exitCode.load();
        // After a runtime error or the graphics kernel's error the player reads why it ended, and
        // so after the room's server went away; a normal end and Ctrl-Break close at once.
        const auto stop = state.stop.load();
        if (stop == window::HostState::Stop::Lost)
            SDL_SetWindowTitle(screen.window,
                               (title + " - " + window::online::StopWords()).c_str());
        if (loop.exitCode == 1 || loop.exitCode == 106 || stop == window::HostState::Stop::Lost)
            loop.holding = true;
        else
            loop.done = true;
    }
}

// The room's link until its first match, and the lobby while it is open, over the picture.
void ShowLobby(window::Screen& screen, Loop& loop) {
    const bool begun = loop.matchBegun || seats::ShowsArena(shown);
    if (!window::lobby::TakeChanged() && begun == loop.matchBegun) return;
    loop.matchBegun = begun;
    window::SetTextBox(screen, screen.banner, window::lobby::BannerLines(begun));
    window::SetTextBox(screen, screen.lobby, window::lobby::LobbyLines());
}

// Without a display SDL falls back to drivers that draw into memory; a window nobody can see is
// no window, unless someone asked for such a driver by name.
bool OnRealDisplay() {
    const std::string driver = SDL_GetCurrentVideoDriver();
    const bool invisible = driver == "offscreen" || driver == "dummy";
    return !invisible || std::getenv("SDL_VIDEODRIVER") != nullptr;
}

// Shows the program's picture and feeds it keys until the program ends or is told to quit. A
// picture is shown when the program has changed it, at most once a display refresh, and only
// its changed parts; the text cursor blinks on its own.
Loop RunEventLoop(window::Screen& screen) {
    const Uint32 refreshMs = static_cast<Uint32>(window::RefreshIntervalMs(screen));
    bool cursorOn = true;
    Uint32 nextBlink = SDL_GetTicks() + kCursorHalfPeriodMs;
    Uint32 lastShown = SDL_GetTicks() - refreshMs;
    bool speakerOpen = false;
    bool anyFrame = false;  // nothing is drawn before the program's first picture
    window::Damage damage;
    Loop loop;
    loop.quit = state.interrupted.load();  // a signal before the window was up
    while (!loop.quit && !loop.done) {
        Uint32 now = SDL_GetTicks();
        Uint32 wakeAt = 0;
        bool timed = false;
        auto wakeBy = [&](Uint32 at) {
            if (!timed || SDL_TICKS_PASSED(wakeAt, at)) wakeAt = at;
            timed = true;
        };
        if (shown.mode != pc::VideoMode::Graphics) wakeBy(nextBlink);
        if (loop.frameWaiting) wakeBy(lastShown + refreshMs);
        if (loop.titleBackAt != 0) wakeBy(loop.titleBackAt);
        if (loop.noticeGoesAt != 0) wakeBy(loop.noticeGoesAt);
        SDL_Event event;
        bool got = false;
        if (!timed)
            got = SDL_WaitEvent(&event);
        else
            got = SDL_WaitEventTimeout(
                &event, SDL_TICKS_PASSED(now, wakeAt) ? 0 : static_cast<int>(wakeAt - now));
        if (got) {
            do {
                HandleEvent(screen, event, loop);
            } while (!loop.quit && SDL_PollEvent(&event));
        }
        if (loop.quit) break;

        now = SDL_GetTicks();
        if (loop.titleBackAt != 0 && SDL_TICKS_PASSED(now, loop.titleBackAt)) {
            SDL_SetWindowTitle(screen.window, title.c_str());
            loop.titleBackAt = 0;
            loop.titleFigures.clear();
        }
        if (loop.titleBackAt == 0 && window::online::InRoom()) {
            // Running ahead, the title says the round trip and the rollbacks a second.
            const std::string figures = window::online::FiguresLine();
            if (figures != loop.titleFigures) {
                loop.titleFigures = figures;
                SDL_SetWindowTitle(screen.window,
                                   (figures.empty() ? title : title + " - " + figures).c_str());
            }
        }
        if (loop.noticeGoesAt != 0 && SDL_TICKS_PASSED(now, loop.noticeGoesAt)) {
            window::SetNotice(screen, "");
            loop.noticeGoesAt = 0;
        }
        if (shown.mode != pc::VideoMode::Graphics && SDL_TICKS_PASSED(now, nextBlink)) {
            cursorOn = !cursorOn;
            nextBlink = now + kCursorHalfPeriodMs;
            window::AddTextCell(damage, shown, shown.cursorColumn, shown.cursorRow);
        }
        if (loop.frameWaiting && SDL_TICKS_PASSED(now, lastShown + refreshMs)) {
            bool took = window::TakeFrame(shown, damage);
            if (!took) {
                // Quiet: sleep until the program announces its next picture.
                window::AnnounceNextFrame();
                took = window::TakeFrame(shown, damage);  // one published just before
            }
            loop.frameWaiting = took;
            anyFrame = anyFrame || took;
            if (took) lastShown = now;  // after a quiet spell the next picture shows at once
        }
        if (window::online::InRoom()) ShowLobby(screen, loop);
        if (anyFrame && (damage.any || screen.stale)) {
            window::ShowPicture(screen, shown, cursorOn, damage);
            damage.Clear();
        }
        if (anyFrame && !speakerOpen) {
            // Only once the first picture is up: the sound device can take a while to open.
            window::OpenSpeaker();
            speakerOpen = true;
        }
    }
    return loop;
}

std::string NoDisplayReason() {
    if (const char* display = std::getenv("DISPLAY")) {
        return std::string("cannot connect to display ") + display;
    }
    if (std::getenv("WAYLAND_DISPLAY") != nullptr) return "cannot connect to the Wayland display";
    return "DISPLAY and WAYLAND_DISPLAY are not set";
}

// `text` in lines of at most `width` characters, broken at spaces.
std::vector<std::string> Wrap(const std::string& text, std::size_t width) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(at, end - at);
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            lines.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        at = end + 1;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// A room that refused us is said in a window too, for a player who did not start the game from a
// terminal: the sentence over a black picture until a key, a click or the window closing.
void ShowRefusal(const std::string& sentence) {
    const int standardError = window::SilenceStandardError();
    const bool videoUp = SDL_Init(SDL_INIT_VIDEO) == 0;
    window::RestoreStandardError(standardError);
    window::Screen screen;
    std::string error;
    if (!videoUp || !OnRealDisplay() || !window::OpenScreen(screen, error)) {
        SDL_Quit();
        return;  // standard error has said it
    }
    SDL_SetWindowTitle(screen.window, (std::string(kTitle) + " - the room refused").c_str());
    std::vector<std::string> lines = {"The room cannot be joined:", ""};
    for (const std::string& line : Wrap(sentence, 60))
        lines.push_back(line);
    lines.insert(lines.end(), {"", "Press a key to close."});
    window::SetTextBox(screen, screen.lobby, lines);
    static pc::Video black;
    black.mode = pc::VideoMode::Graphics;
    window::Damage none;
    for (bool done = false; !done && !state.interrupted.load();) {
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, 100) != 0) {
            if (event.type == SDL_QUIT || event.type == SDL_MOUSEBUTTONDOWN ||
                (event.type == SDL_KEYDOWN && !IsModifier(event.key.keysym.scancode)))
                done = true;
            else if (event.type == SDL_WINDOWEVENT)
                HandleWindowEvent(screen, event.window);
        }
        if (screen.stale) window::ShowPicture(screen, black, false, none);
    }
    window::CloseScreen(screen);
    SDL_Quit();
}

// After the window closed, in a room: the recording made whole, and what the room's end means for
// the process. A picture that disagreed with the room's starts the window again, which catches up
// with the room; a server gone away is said on standard error too.
int EndOnline(int argc, char** argv, int code) {
    if (!window::online::InRoom()) return code;
    const auto stop = state.stop.load();
    if (stop == window::HostState::Stop::Restart || stop == window::HostState::Stop::Rejoin ||
        stop == window::HostState::Stop::CatchUp) {
        const bool rejoin = stop == window::HostState::Stop::Rejoin;
        window::online::Finish(false);
        const std::vector<std::string> arguments =
            window::online::RestartArguments(argc, argv, stop == window::HostState::Stop::Restart);
        if (arguments.empty()) {
            std::fprintf(stderr, "brimvolt: the picture keeps differing from the room's\n");
            return net::kStatusMismatch;
        }
        if (rejoin)
            std::fprintf(stderr, "brimvolt: the server went away: %s; joining again\n",
                         window::online::StopText().c_str());
        else if (stop == window::HostState::Stop::CatchUp)
            std::fprintf(
                stderr, "brimvolt: news came too late to go back for; catching up with the room\n");
        else
            std::fprintf(stderr, "brimvolt: the picture differs from the room's; starting again\n");
        std::vector<char*> pointers;
        for (const std::string& argument : arguments)
            pointers.push_back(const_cast<char*>(argument.c_str()));
        pointers.push_back(nullptr);
        ::execv("/proc/self/exe", pointers.data());
        std::fprintf(stderr, "brimvolt: cannot start again: %s\n", std::strerror(errno));
        return net::kStatusMismatch;
    }
    if (stop == window::HostState::Stop::Lost)
        std::fprintf(stderr, "brimvolt: %s: %s; the recording is kept\n",
                     window::online::StopWords().c_str(), window::online::StopText().c_str());
    if (!window::online::Finish(stop == window::HostState::Stop::None)) {
        std::fprintf(stderr, "brimvolt: cannot write %s\n", options.record.c_str());
        code = kOutputFailedExitCode;
    }
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    desktop::GuardStandardStreams();
    std::string optionError;
    if (!window::ParseOptions(argc, argv, options, optionError)) {
        std::fprintf(stderr, "brimvolt: %s\n%s", optionError.c_str(), window::Usage().c_str());
        return 2;
    }
    if (options.help || options.version) return window::AnswerHelpOrVersion(options);
    if (!window::LoadSessionKeys(options, sessionKeys)) return 2;
    state.replayName = options.replay;
    if (!options.tonesLog.empty() &&
        !desktop::OpenLineLog(state.tonesLog, options.tonesLog, "brimvolt")) {
        std::fprintf(stderr, "brimvolt: cannot write %s: %s\n", options.tonesLog.c_str(),
                     std::strerror(errno));
        return 2;
    }
    WatchForInterrupts();
    // The window's class whatever the command is called; on Wayland the app id.
    setenv("SDL_VIDEO_X11_WMCLASS", kWindowClass, 0);
    setenv("SDL_VIDEO_WAYLAND_WMCLASS", kWindowClass, 0);
    // A room is joined before the window opens: a refusal or an unreachable server is said on
    // standard error, with no window flashing up.
    if (options.Online()) {
        moments::Reset(moments::Timing::RealTime);
        std::string roomTitle, error;
        int code = 0;
        if (!window::online::Start(options, roomTitle, error, code)) {
            std::fprintf(stderr, "brimvolt: %s\n", error.c_str());
            if (window::online::Refused()) ShowRefusal(error);
            return code;
        }
        title = std::string(kTitle) + " - " + roomTitle;
    }
    const int standardError = window::SilenceStandardError();
    const bool videoUp = SDL_Init(SDL_INIT_VIDEO) == 0;
    window::RestoreStandardError(standardError);
    if (!videoUp) {
        std::fprintf(stderr, "brimvolt: cannot open a window: %s\n", SDL_GetError());
        return 1;
    }
    if (!OnRealDisplay()) {
        std::fprintf(stderr, "brimvolt: cannot open a window: no display (%s)\n",
                     NoDisplayReason().c_str());
        SDL_Quit();
        return 1;
    }
    window::Screen screen;
    std::string error;
    if (!window::OpenScreen(screen, error)) {
        std::fprintf(stderr, "brimvolt: cannot open a window: %s\n", error.c_str());
        SDL_Quit();
        return 1;
    }
    SDL_SetWindowTitle(screen.window, title.c_str());
    window::EndOnLostDisplay([] { FinishOutput(); });
    SDL_StopTextInput();  // keys are read as keys; no input method in between
    const Uint32 events = SDL_RegisterEvents(3);
    state.frameEvent = events;
    state.gameEndedEvent = events + 1;
    state.lobbyEvent = events + 2;
    state.sdlUp = true;
    // Gamepads are extra seats: without them the keyboard still plays every cycle.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) window::SetUpGamepads(options.seats);

    if (!window::online::InRoom()) {
        moments::Reset(moments::Timing::RealTime);
        if (!window::StartSessionKeys(options, sessionKeys, real_time::LocalTimeOfDay())) {
            CloseWindowAndSound(screen);
            SDL_Quit();
            return 2;
        }
    }
    std::thread game(RunGame);

    const Loop loop = RunEventLoop(screen);

    if (loop.quit) {
        // Closing the window or a signal ends the program at once, wherever it is; its thread is
        // not waited for, nor are SDL's own threads (the window goes, the process ends, the
        // system takes back the rest).
        CloseWindowAndSound(screen);
        const bool written = FinishOutput();
        window::online::Finish(false);
        _exit(!loop.replayStopped ? kInterruptedExitCode : written ? 0 : kOutputFailedExitCode);
    }
    game.join();
    window::Damage damage;
    window::TakeFrame(shown, damage);  // the very last picture, should it not have been shown yet
    CloseWindowAndSound(screen);
    const bool written = FinishOutput();
    window::CloseGamepads();
    SDL_Quit();
    return EndOnline(argc, argv, written ? loop.exitCode : kOutputFailedExitCode);
}
