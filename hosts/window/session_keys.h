// Where the window's keys come from and go besides the keyboard: a recording played back in its
// place (--replay) and the recording made of the session (--record).
#pragma once

#include "hosts/window/options.h"
#include "recording/recording.h"

namespace window {

struct SessionKeys {
    bool replaying = false;
    recording::Recording replay;
};

// Reads and checks the recording to replay, before anything else happens; on a damaged file
// says where on standard error and returns false.
bool LoadSessionKeys(const Options& options, SessionKeys& keys);

// After moments::Reset: starts the session (moments::StartSession: the recording's start time of
// day or `localStart`, the replay or the bots) and its recording. False, having said why, when
// the recording cannot be made.
bool StartSessionKeys(const Options& options, SessionKeys& keys, std::uint32_t localStart);

}  // namespace window
