// The windowed game. The program runs on a thread of its own, as if it had the PC to itself; the
// main thread keeps the window alive: events, keys, the picture, the speaker.
#include <SDL.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "game/program.h"
#include "hosts/window/host_state.h"
#include "hosts/window/key_map.h"
#include "hosts/window/quiet_stderr.h"
#include "hosts/window/screen.h"
#include "hosts/window/shared_frame.h"
#include "hosts/window/speaker.h"
#include "platform/devices/machine.h"
#include "platform/devices/pc_keyboard.h"

namespace {

using window::state;

// A PC's text cursor blinks at a sixteenth of the 70 Hz frame rate.
constexpr Uint32 kCursorHalfPeriodMs = 114;
constexpr int kInterruptedExitCode = 255;

struct Loop {
    bool quit = false;
    bool gameEnded = false;
    bool repaint = true;
};

void RunGame() {
    state.gameThread = std::this_thread::get_id();
    int code = 0;
    try {
        RunProgram();
    } catch (const window::ProgramExit& exit) {
        code = exit.code;
    }
    state.exitCode.store(code);
    window::NotifyMainThread(state.gameEndedEvent);
}

// The game thread leaves SIGINT and SIGTERM to the main thread, whose event wait they then cut
// short.
std::thread StartGameThread() {
    sigset_t signals, previous;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, &previous);
    std::thread game(RunGame);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return game;
}

void StopSdl(window::Screen& screen) {
    {
        std::lock_guard lock(state.eventMutex);
        state.sdlUp = false;
    }
    window::CloseSpeaker();
    window::CloseScreen(screen);
    SDL_Quit();
}

void HandleKey(window::Screen& screen, const SDL_KeyboardEvent& event) {
    const SDL_Keysym& key = event.keysym;
    if ((key.scancode == SDL_SCANCODE_RETURN || key.scancode == SDL_SCANCODE_KP_ENTER) &&
        (key.mod & KMOD_ALT)) {
        if (!event.repeat) window::ToggleFullscreen(screen);
        return;
    }
    if (window::IsCtrlBreak(key)) {
        pc::machine.keyboard.RaiseBreak();
        return;
    }
    const auto pcKey = window::PcKeyFor(key.scancode);
    if (!pcKey) return;
    const auto bios = pc::TranslateKey(pcKey->scanCode, pcKey->block, window::PcModifiers(key.mod));
    if (bios) pc::machine.keyboard.Push(*bios);  // a full buffer drops the key, as on a PC
}

void HandleEvent(window::Screen& screen, const SDL_Event& event, Loop& loop) {
    if (event.type == SDL_QUIT) {
        loop.quit = true;
    } else if (event.type == SDL_KEYDOWN) {
        HandleKey(screen, event.key);
    } else if (event.type == SDL_WINDOWEVENT || event.type == SDL_RENDER_TARGETS_RESET ||
               event.type == SDL_RENDER_DEVICE_RESET) {
        loop.repaint = true;
    } else if (event.type == state.gameEndedEvent) {
        loop.gameEnded = true;
    }
    // The frame event only wakes the loop; the picture is fetched below.
}

// Without a display SDL falls back to drivers that draw into memory; a window nobody can see is
// no window, unless someone asked for such a driver by name.
bool OnRealDisplay() {
    const std::string driver = SDL_GetCurrentVideoDriver();
    const bool invisible = driver == "offscreen" || driver == "dummy";
    return !invisible || std::getenv("SDL_VIDEODRIVER") != nullptr;
}

}  // namespace

int main() {
    const int standardError = window::SilenceStandardError();
    const bool videoUp = SDL_Init(SDL_INIT_VIDEO) == 0;
    window::RestoreStandardError(standardError);
    if (!videoUp) {
        std::fprintf(stderr, "brimvolt: cannot open a window: %s\n", SDL_GetError());
        return 1;
    }
    if (!OnRealDisplay()) {
        const char* display = std::getenv("DISPLAY");
        const std::string reason = display != nullptr
                                       ? std::string("cannot connect to display ") + display
                                   : std::getenv("WAYLAND_DISPLAY") != nullptr
                                       ? std::string("cannot connect to the Wayland display")
                                       : std::string("DISPLAY and WAYLAND_DISPLAY are not set");
        std::fprintf(stderr, "brimvolt: cannot open a window: no display (%s)\n", reason.c_str());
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
    SDL_StopTextInput();  // keys are read as keys; no input method in between
    const Uint32 events = SDL_RegisterEvents(2);
    state.frameEvent = events;
    state.gameEndedEvent = events + 1;
    state.sdlUp = true;
    window::OpenSpeaker();

    std::thread game = StartGameThread();

    static pc::Video shown;  // the picture on screen; large, so not on the stack
    bool cursorOn = true;
    Uint32 nextBlink = SDL_GetTicks() + kCursorHalfPeriodMs;
    Loop loop;
    while (!loop.quit && !loop.gameEnded) {
        const Uint32 now = SDL_GetTicks();
        const int timeout =
            SDL_TICKS_PASSED(now, nextBlink) ? 0 : static_cast<int>(nextBlink - now);
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, timeout)) {
            do {
                HandleEvent(screen, event, loop);
            } while (SDL_PollEvent(&event));
        }
        bool rescan = window::TakeFrame(shown);
        if (SDL_TICKS_PASSED(SDL_GetTicks(), nextBlink)) {
            cursorOn = !cursorOn;
            nextBlink = SDL_GetTicks() + kCursorHalfPeriodMs;
            if (shown.mode != pc::VideoMode::Graphics) rescan = true;
        }
        if (rescan) window::ScanOutToScreen(screen, shown, cursorOn);
        if (rescan || loop.repaint) window::Present(screen);
        loop.repaint = false;
    }

    if (loop.quit) {
        // Closing the window or a signal ends the program at once, wherever it is; its thread
        // is not waited for.
        StopSdl(screen);
        _exit(kInterruptedExitCode);
    }
    game.join();
    StopSdl(screen);
    return state.exitCode.load();
}
