// Who drives a seat as a computer player, as a plain value: what the options, the protocol and the
// hosts pass around. The players themselves are in seats/bot.h and seats/seating.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace seats {

// How strong a computer player is; Random is the yardstick that drives straight and turns at
// random. Exec is a player's own program, asked over its standard input and output.
enum class Level : std::uint8_t { Random, Easy, Normal, Hard, Exec };

std::optional<Level> LevelNamed(std::string_view name);
std::string_view LevelName(Level level);

struct BotSeat {
    BotSeat() = default;
    BotSeat(int seatNumber, Level botLevel, std::string program = {})
        : seat(seatNumber), level(botLevel), command(std::move(program)) {}
    int seat = 1;
    Level level = Level::Normal;
    std::string command;  // Level::Exec: the player's program, a shell command
    bool operator==(const BotSeat&) const = default;
};

}  // namespace seats
