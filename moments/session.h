// The start of a session, the same on every host: what its recording's header holds, whether it
// replays a recording or plays anew with this machine's processor and the computer players, and
// the inputs the program then finds (the start time of day, the processor class). After
// moments::Reset, before the program runs.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "recording/recording.h"
#include "seats/seat_options.h"

namespace moments {

// Seats the computer players: seats::InstallBots, or nothing in a build without them (the page's
// smaller build), which then need not carry them.
using BotInstaller = void (*)(const std::vector<seats::BotSeat>& bots, std::uint64_t seed,
                              seats::AnswerWait wait);

struct SessionStart {
    // A recording played back in place of the keys: its entries enter at their moments, its bots'
    // among them, and it keeps its start, seats and processor class. Its entries are moved out.
    // Nothing: a new session.
    recording::Recording* replay = nullptr;
    std::uint32_t timeOfDay = 0;           // the time of day now: a new session's start
    std::optional<std::uint32_t> clock{};  // a start given by hand (--clock), over a recording's
    seats::SeatOptions seats{};            // a new session's computer players and pads
    BotInstaller installBots = nullptr;
    seats::AnswerWait answerWait{};  // how the players' own programs are waited for
};

// Starts the session; gives the header its recording begins with (recording::StartRecording, or a
// room's stream). A replay recorded again keeps the seats it was made with.
recording::Header StartSession(SessionStart start);

// A room's session, whose header came in its stream: its start and its processor class. The
// stream is the key source (net::client::InstallSource or the page's).
void JoinSession(const recording::Header& header);

}  // namespace moments
