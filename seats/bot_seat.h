// Who drives a seat as a computer player, as a plain value: what the options, the protocol and the
// hosts pass around. The levels are the rows of seats/levels.h; the players themselves are in
// seats/bot.h and seats/seating.h.
#pragma once

#include <string>
#include <utility>

#include "seats/levels.h"

namespace seats {

struct BotSeat {
    BotSeat() = default;
    BotSeat(int seatNumber, Level botLevel, std::string program = {})
        : seat(seatNumber), level(botLevel), command(std::move(program)) {}
    int seat = 1;
    Level level = kUsualLevel;
    std::string command;  // Level::Exec: the player's program, a shell command
    bool operator==(const BotSeat&) const = default;
};

}  // namespace seats
