// What a hello is granted: the same protocol and build as the server's, a room found or made (not
// to watch), and a seat (seat_policy.h).
#pragma once

#include <memory>
#include <string>

#include "net/protocol.h"
#include "net/server/state.h"

namespace net::server {

struct Admission {
    std::shared_ptr<Room> room;  // none: refused, for `reason` and `sentence`
    bool made = false;           // Admit: the room was made for this hello
    Role role = Role::AnySeat;
    int seat = 0;       // 1 to 4 for Role::Seat, else 0
    std::string token;  // the seat's, or a spectator's own
    std::string reason;
    std::string sentence;
};

// The room `hello`, from the client at `address`, joins (found, or made for it on the io thread
// `thread`, the connection's), or its refusal; its seat is the room's to give (TakeSeat, on the
// room's strand).
Admission Admit(ServerState& state, const Hello& hello, const std::string& address,
                std::size_t thread);

// The seat `hello` gets in `room` (just made by it: `made`), claimed there, with its token; a
// refused hello claims nothing. On the room's strand.
Admission TakeSeat(Room& room, const Hello& hello, bool made);

}  // namespace net::server
