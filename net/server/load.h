// The load monitor: how busy the io threads are, measured, so that a new room is refused before
// the rooms already there fall behind.
#pragma once

#include <string>

#include "net/server/state.h"

namespace net::server {

// Every 100 ms on the listener's strand: how late its timer fired (a timer waits only when
// every io thread is busy) and what share of the pool's time the process spent on the CPU,
// each over the last second, into state.lagMicros and state.busyPercent.
void StartLoadMonitor(ServerState& state, unsigned threads);

// Why a new room would slow the rooms there, or empty when the server can take one.
std::string Overloaded(const ServerState& state);

}  // namespace net::server
