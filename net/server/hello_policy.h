// What a hello is granted: the same protocol and build as the server's, a room found or made, and
// a seat, the one its name holds there if any.
#pragma once

#include <memory>
#include <string>

#include "net/protocol.h"
#include "net/server/state.h"

namespace net::server {

struct Admission {
    std::shared_ptr<Room> room;  // none: refused, for `reason` and `sentence`
    Role role = Role::Player;
    int seat = 0;  // 1 to 4 for Role::Seat, else 0
    std::string reason;
    std::string sentence;
};

// The room and seat `hello`, from the client at `address`, gets, or its refusal. A seat granted is
// claimed in the room; a refused hello claims nothing.
Admission Admit(ServerState& state, const Hello& hello, const std::string& address);

}  // namespace net::server
