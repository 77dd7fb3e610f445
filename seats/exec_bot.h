// A player's own program on a seat: started through the shell, told in lines on its standard
// input what the screen shows at every tick of a match, and answering with the key it presses.
// docs/bot-protocol.md describes the lines.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/devices/video.h"
#include "seats/seat_keys.h"

namespace seats {

// What became of the program's last answer.
enum class KeyFate : std::uint8_t { None, Entered, Dropped };

struct ExecBot {
    int seat = 0;
    std::string command;
    std::uint64_t seed = 0;
    int pid = -1;
    int fd = -1;          // both of its standard streams
    bool failed = false;  // reported once; the seat has no keys from then on
    bool inMatch = false;
    int outstanding = 0;  // "go" lines not answered yet
    int lateInRow = 0;
    bool toldLate = false;
    KeyFate fate = KeyFate::None;
    std::string inbox;  // what it wrote after its last whole line
};

// The picture as the programs were last told it, and the `px` lines of what changed since: the
// programs on the seats are all told alike, so this is worked out once a tick for them all.
struct PictureNews {
    std::array<std::uint8_t, pc::kScreenWidth * pc::kScreenHeight> told{};
    std::string lines;
};
// A new match: `lines` lists every pixel that is not black.
void NewsOfWhole(PictureNews& news, const pc::Video& video);
// `lines` lists the pixels among `changed` (indices, any order, repeats allowed; sorted here)
// that differ from what was told: `changed` holds at least every pixel that does.
void NewsOfChanges(PictureNews& news, const pc::Video& video, std::vector<int>& changed);

// How long an answer is waited for. `realTime`: a late answer counts as none and is said once
// (the window); otherwise every late answer is said, and a program late this many times in a row
// has stopped answering.
struct AnswerWait {
    std::uint32_t ms = 2000;
    bool realTime = false;
};
inline constexpr int kLateInRowLimit = 3;
// In real time, a program this many answers behind cannot catch up: it is stopped.
inline constexpr int kBehindLimit = 50;

using Deadline = std::chrono::steady_clock::time_point;

// Starts `bot.command` through /bin/sh -c with BRIMVOLT_SEAT in its environment; false (and said)
// when it cannot be started.
bool StartExecBot(ExecBot& bot);
// At the keyboard poll after tick `tick` of a match: everything the program is told then, up to
// its "go", the picture's changes being `pxLines` (PictureNews). `players` counts the cycles
// taking part, for the "match" line of a new match, which tells `bot.seed`.
void SendTick(ExecBot& bot, std::uint64_t tick, int players, const std::string& pxLines,
              const AnswerWait& wait);
// Its answer to that "go", waited for until `deadline`.
std::optional<Control> CollectAnswer(ExecBot& bot, Deadline deadline, const AnswerWait& wait);
// The match is over: `winner` as the outcome screen names it (0: every cycle crashed), or -1
// when it was cut short.
void EndExecMatch(ExecBot& bot, int winner);
// Ends the program: it is told the match is cut short, if one runs, and is given a moment to go.
void StopExecBot(ExecBot& bot);

}  // namespace seats
