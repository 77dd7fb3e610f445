// The rooms folder kept within bounds: recordings older than the days kept are removed, then the
// oldest until the rest fit in the total, never a live room's.
#pragma once

#include <filesystem>
#include <set>

#include "net/server/server.h"

namespace net::server {

// Removes what the options' bounds leave out (nothing of `live`); logs what it removed.
void PruneRecordings(const ServerOptions& options, const std::set<std::filesystem::path>& live);

}  // namespace net::server
