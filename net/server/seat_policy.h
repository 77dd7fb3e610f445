// Who gets which cycle of a room, decided from the room's seats alone (no connection, no clock of
// its own), so that a table of cases can test it.
//
// A seat belongs to the person who took it, and to its token: the server gives each seat a secret
// token at the hello, and a hello with that token takes the seat back at once. A name alone never
// takes a seat. A hello that asks for a cycle gets it if it is free; one that asks for none gets
// the lowest free cycle, or watches when none is. A seat whose person has gone for kSeatHold is
// free for others (its cycle runs on without keys, as when its person is gone).
#pragma once

#include <array>
#include <chrono>
#include <string>
#include <string_view>

#include "net/protocol.h"

namespace net::server {

using SeatClock = std::chrono::steady_clock;

inline constexpr auto kSeatHold = std::chrono::minutes(1);

struct SeatHold {
    std::string name;  // the person's; empty: no person
    std::string token;
    bool bot = false;
    seats::Level level = seats::Level::Normal;  // a bot's
    bool here = false;                          // its person is connected
    SeatClock::time_point left{};               // when its person left
};
using SeatHolds = std::array<SeatHold, 5>;  // by cycle; [0] unused

// Free for a new person: no bot, and no person or one gone for kSeatHold.
bool SeatFree(const SeatHold& hold, SeatClock::time_point now);

struct SeatChoice {
    bool refused = false;  // for `reason` and `sentence`
    std::string reason;
    std::string sentence;
    Role role = Role::Watch;
    int seat = 0;           // 1 to 4 for Role::Seat
    bool rejoined = false;  // the hello's token took its seat back
};
SeatChoice ChooseSeat(const SeatHolds& holds, const Hello& hello, SeatClock::time_point now);

// Whether two tokens are the same, in a time that does not depend on where they differ.
bool SameToken(std::string_view a, std::string_view b);

// A fresh token from the system's random source: 128 bits, as 32 hexadecimal digits.
std::string NewToken();

}  // namespace net::server
