// What the window host's two threads share. The program runs on the game thread; the main thread
// runs the window, the keyboard and the speaker.
#pragma once

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "hosts/common/desktop_io.h"
#include "hosts/window/damage.h"
#include "platform/devices/video.h"

namespace window {

// Thrown by host::Exit on the game thread and caught at the thread's top, so the program's
// frames unwind and the main thread can close the window before the process ends.
struct ProgramExit {
    int code;
};

struct HostState {
    std::thread::id gameThread;
    std::atomic<int> exitCode{0};

    // The video memory as the program last left it at a wait or a poll; the main thread shows
    // this copy and never reads the live one the program writes.
    std::mutex frameMutex;
    pc::Video frame;
    Damage frameDamage;  // what changed in `frame` since the main thread last took it
    std::atomic<bool> announceFrame{true};  // the next publish with changes sends a frame event
    std::chrono::steady_clock::time_point lastPublish;

    // Events that wake the main thread. Only pushed while SDL is up: `sdlUp` is cleared, under
    // `eventMutex`, before SDL shuts down.
    std::mutex eventMutex;
    bool sdlUp = false;
    Uint32 frameEvent = 0;
    Uint32 gameEndedEvent = 0;
    Uint32 lobbyEvent = 0;                 // the room's lobby changed
    std::atomic<bool> interrupted{false};  // SIGINT, SIGTERM or SIGHUP arrived

    desktop::LineLog tonesLog;  // --tones-log; written on the game thread only
    std::string replayName;     // --replay's file, for messages
    // A room's live replay far behind the room (game thread only).
    bool fastForwarding = false;
    // Why the program's thread ended without the program ending: the room's stream stopped.
    // Restart: the picture differed; Rejoin: the stream was lost and the window joins again;
    // CatchUp: running ahead, news came that the program could no longer go back for.
    enum class Stop : std::uint8_t { None, Lost, Restart, Rejoin, CatchUp };
    std::atomic<Stop> stop{Stop::None};
};

extern HostState state;

// Wakes the main thread with a user event of `type`; nothing once SDL is shutting down.
void NotifyMainThread(Uint32 type);

}  // namespace window
