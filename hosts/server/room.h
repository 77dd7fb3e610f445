// A room's process: the program in real time, with the precise waits the window uses, simulated
// video and no sound; the room's computer players run here too. It takes the keys the server
// passed on (one line each on `fd`), lets in the ones their senders may press, and writes the
// room's recording to its file and, line by line with `at` and `hash` lines between, to `fd`
// for the server to stream.
#pragma once

#include <string>
#include <vector>

#include "keyentry/key_entry.h"
#include "seats/seating.h"

namespace room {

struct RoomOptions {
    int fd = -1;
    std::string name;
    std::string recordPath;
    std::vector<seats::BotSeat> bots;
    std::uint64_t botSeed = 0;
    // Resume the room from its recording at `recordPath` (which ends in `cut`): the program runs
    // fast through the recorded entries and on to `until`, then goes on live.
    bool resume = false;
    key_entry::Moment until;
};

// A room resumed starts again where its recording stopped, so that a room whose process or server
// was stopped goes on: its recording is its state.
//
// Runs the program to its end (or to SIGTERM, or the server's going away); the process's status.
int Run(const RoomOptions& options);

}  // namespace room
