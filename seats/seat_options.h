// The command-line options that seat computer players and gamepads, shared by every host.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "recording/recording.h"
#include "seats/seating.h"

namespace seats {

struct PadSeat {
    int seat = 1;
    int pad = 1;  // pads count from 1 in the order they were connected
    bool operator==(const PadSeat&) const = default;
};

struct SeatOptions {
    std::vector<BotSeat> bots;
    std::vector<PadSeat> pads;
    std::uint64_t seed = 0;
};

enum class Taken { No, Yes, Bad };

// If `option` is one of the seat options, reads its `value` into `options`: --bot N[:LEVEL],
// --bot-seed S, --pad N=M. LEVEL may be exec=COMMAND: the player's own program. On Bad, `error`
// says why.
Taken TakeSeatOption(std::string_view option, std::string_view value, SeatOptions& options,
                     std::string& error);

// Adds the seats to a recording's header as it keeps them: each bot with its level, each pad with
// its number. A program's seat is recorded as `exec`, never its command: a replay needs no bot
// and runs nothing.
void AddRecordedSeats(const SeatOptions& options, recording::Header& header);

// For a usage's synopsis: --bot with its levels and --bot-seed, and --pad when `pads`.
std::string SeatSynopsis(bool pads);

}  // namespace seats
