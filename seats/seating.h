// Who drives each seat besides the keyboard: the computer players that the hosts install as the
// seat driver of their keyboard entry, and the program-wide state they share.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "keyentry/key_entry.h"
#include "seats/arena_view.h"
#include "seats/bot.h"
#include "seats/bot_seat.h"
#include "seats/exec_bot.h"

namespace seats {

// Everything the seats know, in one place: the program has one thread that runs them.
// What the pressing rule remembers from one host call to the next.
struct PressMemory {
    bool clockSeen = false;
    std::uint64_t lastClockMs = 0;
    bool wasInMatch = false;
    std::uint64_t lastTick = 0;       // of the view, to notice a new match
    std::uint64_t heldUntilTick = 0;  // an extended key's scan code waits in the console till then
    int lastPresser = 0;              // the seat whose key entered last: the others come first
};

struct Seating {
    ArenaView view;
    std::vector<Bot> bots;                       // in seat order
    std::array<ExecBot, kSeatCount> programs{};  // by seat - 1, for the Exec bots
    AnswerWait answerWait;
    PressMemory press;
    // The players' programs: the session's seed, the matches they were told of, the picture.
    std::uint64_t seed = 0;
    std::uint64_t programMatches = 0;
    bool programsInMatch = false;
    PictureNews news;
};
extern Seating seating;

// What the seats remember from one host call to the next (the view, the bots, who pressed last,
// the bots' maps): saved and loaded with the program's state (moments/state.h). Players' own
// programs run outside this process and cannot be taken back. Without bots nothing reads it, and
// nothing is kept.
struct SeatsState {
    bool kept = false;
    ArenaView view;
    std::vector<Bot> bots;
    PressMemory press;
    std::vector<std::byte> maps;
};
void SaveSeats(SeatsState& state);
void LoadSeats(const SeatsState& state);

// Makes the seats in `bots` computer players, seeded by `seed`, and installs them as the seat
// driver (call after key_entry::Reset, which takes the driver away). No bots: no driver. Players'
// own programs are started now and asked as `wait` says.
void InstallBots(const std::vector<BotSeat>& bots, std::uint64_t seed, AnswerWait wait = {});
// A built-in computer player of `level` on `seat` (in place of the one there, if any), or none
// there (`level` empty), the other seats' players going on as they were; the driver follows (none
// once no bot is left). A room calls it outside a match, where no bot is in the middle of a plan.
void SeatBot(int seat, std::optional<Level> level);
// Ends the players' own programs (they are told a match still running is cut short). Also run at
// exit.
void StopPrograms();

// The SEED a player's program on `seat` is told in match `match` (from 1) of a session seeded
// `seed`: seed x 4 + seat - 1 in the first, and a number of that form drawn from the seed and the
// match's number in each later one, so that every match is a new game and every seat's differs.
std::uint64_t ProgramSeed(std::uint64_t seed, std::uint64_t match, int seat);

// Ticks a key may wait behind the keys of the other cycles still running: as many as they are.
int Queued(const ArenaView& view);

// The rule of the bots' keys. Of the seats wanting a key at one poll, the one whose cycle must
// turn soonest goes; among those alike, the first after the seat whose key entered last. A key
// that keeps the buffer through the next poll as well (a cycle on two-part keys) does not go when
// the cycles about to land on a wall or a trail in this tick could end the match.
// `slack` by seat - 1: KeySlack of each cycle still running, below 0 for one not running; `wants`
// by seat - 1: the seats wanting a key. 0 when nobody presses.
int PickPresser(const std::array<int, kSeatCount>& slack, const std::array<bool, kSeatCount>& wants,
                int lastPresser);
// How pressing the seat's key is: the ticks before its cycle, going on as it goes, lands on a wall
// or a trail, less one; at most kUrgencyHorizon. Counted alike for every seat, from the picture
// alone like all a bot knows; a cycle whose keys act later allows for that in its own planning.
int KeySlack(const ArenaView& view, const pc::Video& video, int seat);
// Beyond this many ticks every wish is as pressing as any other, and the rotation alone decides.
inline constexpr int kUrgencyHorizon = 6;

// The seat driver: runs at every host call; a call at which the program clock has not moved since
// the previous one is the keyboard poll that starts a tick.
void Drive(const key_entry::Moment& moment);

}  // namespace seats
