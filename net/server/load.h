// The load monitor: how busy each io thread is, measured, so that a new room is refused before
// the rooms already on its thread fall behind.
#pragma once

#include <cstddef>
#include <string>

#include "net/server/state.h"

namespace net::server {

// Every 100 ms on each io thread: how late its timer fired (a timer waits only while its thread
// is busy) and what share of the time the thread spent on the CPU, each over the last second,
// into its lagMicros and busyPercent.
void StartLoadMonitor(ServerState& state);

// Why a new room on io thread `thread` would slow the rooms there, or empty when it can take one.
std::string Overloaded(const ServerState& state, std::size_t thread);

}  // namespace net::server
