// The server's side of the room directory (net/directory): what it is told of this server's
// rooms, and GET /rooms. Without --redis the listing is this server's own rooms.
#pragma once

#include <string>

#include "net/server/state.h"

namespace net::server {

// Starts the directory's link (with --redis) and sets the answer to GET /rooms; `bound` is the
// port the server listens on, for the address the directory names when none was given.
void StartDirectory(ServerState& state, std::uint16_t bound);

// A room was made, or someone joined or left one: the directory hears of every room anew.
void DirectoryRoomsChanged(ServerState& state);

// A room ended: its entry goes.
void DirectoryRoomEnded(ServerState& state, const std::string& name);

// Ends the directory's link once its last deletions are written (bounded by its timeout).
void StopDirectory(ServerState& state);

}  // namespace net::server
