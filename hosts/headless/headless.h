// The headless host: the program on simulated devices with a program clock that moves only when
// the program waits, or jumps ahead while it blocks for a key. A run is deterministic.
#pragma once

#include <cstdint>
#include <string>

#include "hosts/headless/script.h"

namespace headless {

// Thrown by host::Exit and by the runner's own stops; the runner's main turns it into the exit
// status. In-process tests catch it.
struct ProgramEnded {
    int code;
};

inline constexpr int kStatusBadScript = 2;
inline constexpr int kStatusNoMoreKeys = 3;
inline constexpr int kStatusTimeLimit = 4;
// The program ran, but a file it was asked for (a shot, a frame, the tone log, the recording, the
// final shot) could not be written whole; in place of the program's own status.
inline constexpr int kStatusOutputFailed = 5;
// --sync-test: a tick run again from its saved state reached another state.
inline constexpr int kStatusSyncFailed = 6;

struct Options {
    std::string outDir = ".";
    bool writeTones = false;  // DIR/tones.log
    std::uint32_t clockStartHundredths = 0;
    std::uint64_t maxMs = 600000;
    std::uint64_t framesEvery = 0;  // a picture DIR/frame-MS.png every N program ms; 0 for none
    std::string keysName = "the script";  // for messages about the keys' file
    // A live replay of a room (net/client.h): the script's keys go to the server, and the program
    // follows the room's stream.
    bool inRoom = false;
    // In a room: a lobby line of the script's (ScriptEvent::Kind::Room) for the server.
    void (*sendToRoom)(const std::string& line) = nullptr;
};

// Resets the clock and installs the script for a new run (also resets the simulated machine's
// keyboard). False when the tone log was asked for and cannot be created.
bool Start(const Options& options, Script script);

// The screen as the run ended: `final.*` in the output folder, whatever ended it.
void WriteFinalShot();

// Whether a shot, a frame or the tone log could not be written during the run.
bool OutputFailed();

// The place in the script (its next event), which the sync test saves and loads with the
// program's state.
std::uint64_t ScriptPlace();
void LoadScriptPlace(std::uint64_t place);

// Program time in milliseconds.
std::uint64_t Now();

// SIGINT, SIGTERM and SIGHUP during a run: the handler only notes the signal, and the next host
// call (or the next frame picture) stops the run, so that the tone log, the shots and a recording
// are whole before the process ends by that signal (InterruptSignal tells main which, 0 for none).
void CatchInterrupts();
int InterruptSignal();

}  // namespace headless
