#include "seats/seating.h"

#include <algorithm>
#include <cstdlib>
#include <span>

#include "platform/devices/machine.h"
#include "seats/approach.h"

namespace seats {

Seating seating;

namespace {

bool stopAtExit = false;

int Players(const ArenaView& view) {
    return static_cast<int>(std::count_if(view.cycles.begin(), view.cycles.end(),
                                          [](const SeenCycle& t) { return t.seen; }));
}

// Whether every cycle still running is a built-in player of one level (see Bot::amongEquals).
bool AmongEquals(const ArenaView& view) {
    std::optional<Level> level;
    for (int seat = 1; seat <= kSeatCount; ++seat) {
        const SeenCycle& t = view.cycles[static_cast<std::size_t>(seat - 1)];
        if (!t.seen || !t.alive) continue;
        const auto bot = std::find_if(seating.bots.begin(), seating.bots.end(),
                                      [&](const Bot& b) { return b.seat == seat; });
        if (bot == seating.bots.end() || bot->level == Level::Exec ||
            (level && *level != bot->level))
            return false;
        level = bot->level;
    }
    return true;
}

// Tells every program the tick, the picture's changes worked out once for them all.
void TellPrograms(ArenaView& view, const pc::Video& video) {
    if (!seating.programsInMatch) {
        seating.programsInMatch = true;
        ++seating.programMatches;
        for (ExecBot& program : seating.programs)
            if (program.seat != 0)
                program.seed = ProgramSeed(seating.seed, seating.programMatches, program.seat);
        NewsOfWhole(seating.news, video);
    } else {
        NewsOfChanges(seating.news, video, view.changed);
    }
    for (ExecBot& program : seating.programs)
        if (program.seat != 0)
            SendTick(program, view.tick, Players(view), seating.news.lines, seating.answerWait);
}

}  // namespace

void SaveSeats(SeatsState& state) {
    state.kept = !seating.bots.empty();
    if (!state.kept) return;
    state.view = seating.view;
    state.bots = seating.bots;
    state.press = seating.press;
    const std::span<const std::byte> maps = MapBytes();
    state.maps.assign(maps.begin(), maps.end());
}

void LoadSeats(const SeatsState& state) {
    if (!state.kept) return;
    seating.view = state.view;
    seating.bots = state.bots;
    seating.press = state.press;
    std::copy(state.maps.begin(), state.maps.end(), MapBytes().begin());
}

int Queued(const ArenaView& view) {
    const auto alive = std::count_if(view.cycles.begin(), view.cycles.end(),
                                     [](const SeenCycle& t) { return t.seen && t.alive; });
    return std::max(0, static_cast<int>(alive) - 1);
}

void InstallBots(const std::vector<BotSeat>& bots, std::uint64_t seed, AnswerWait wait) {
    StopPrograms();
    seating.bots.clear();
    seating.programs = {};
    seating.answerWait = wait;
    seating.view.inMatch = false;
    // Who has the first say is the seed's: over many seeds no seat goes first more often.
    seating.press = {.lastPresser = static_cast<int>(seed % kSeatCount)};
    seating.seed = seed;
    seating.programMatches = 0;
    seating.programsInMatch = false;
    seating.view.noteChanges = false;
    seating.view.changed.clear();
    for (const BotSeat& b : bots) {
        seating.bots.push_back(MakeBot(b.seat, b.level, seed));
        if (b.level != Level::Exec) continue;
        ExecBot& program = seating.programs[static_cast<std::size_t>(b.seat - 1)];
        program.seat = b.seat;
        program.command = b.command;
        seating.view.noteChanges = true;
        StartExecBot(program);
        if (!stopAtExit) std::atexit(&StopPrograms);
        stopAtExit = true;
    }
    std::sort(seating.bots.begin(), seating.bots.end(),
              [](const Bot& a, const Bot& b) { return a.seat < b.seat; });
    key_entry::SetDriver(seating.bots.empty() ? nullptr : &Drive);
}

void SeatBot(int seat, std::optional<Level> level) {
    ExecBot& program = seating.programs[static_cast<std::size_t>(seat - 1)];
    if (program.seat != 0) {
        StopExecBot(program);
        program = {};
    }
    std::erase_if(seating.bots, [seat](const Bot& b) { return b.seat == seat; });
    if (seating.bots.empty()) {
        // The driver did not run while no bot was seated: what it remembers is out of date.
        seating.press.clockSeen = false;
        seating.press.wasInMatch = false;
        seating.view.inMatch = false;
    }
    if (level && *level != Level::Exec) {
        seating.bots.push_back(MakeBot(seat, *level, seating.seed));
        std::sort(seating.bots.begin(), seating.bots.end(),
                  [](const Bot& a, const Bot& b) { return a.seat < b.seat; });
    }
    key_entry::SetDriver(seating.bots.empty() ? nullptr : &Drive);
}

int KeySlack(const ArenaView& view, const pc::Video& video, int seat) {
    const SeenCycle& t = view.cycles[static_cast<std::size_t>(seat - 1)];
    int x = t.x, y = t.y;
    for (int ticks = 1; ticks <= kUrgencyHorizon; ++ticks) {
        x += kDx[t.heading] * t.speed;
        y += kDy[t.heading] * t.speed;
        if (Deadly(video, x, y)) return ticks - 1;
    }
    return kUrgencyHorizon;
}

int PickPresser(const std::array<int, kSeatCount>& slack, const std::array<bool, kSeatCount>& wants,
                int lastPresser) {
    // A two-part key keeps the buffer through the next poll. When the cycles that land on a wall
    // or a trail in this tick unless their key goes now could end the match, its second character
    // would be left for the outcome screen.
    const auto mayOutlastMatch = [&](int seat) {
        int running = 0, landing = 0;
        for (int other = 1; other <= kSeatCount; ++other) {
            const int s = slack[static_cast<std::size_t>(other - 1)];
            if (s < 0) continue;
            ++running;
            if (other != seat && s == 0) ++landing;
        }
        return running - landing <= 1;
    };
    int chosen = 0, chosenSlack = kUrgencyHorizon + 1;
    for (int k = 1; k <= kSeatCount; ++k) {
        const int seat = (lastPresser + k - 1) % kSeatCount + 1;
        const int s = slack[static_cast<std::size_t>(seat - 1)];
        if (!wants[static_cast<std::size_t>(seat - 1)] || s < 0) continue;
        if (std::min(s, kUrgencyHorizon) >= chosenSlack) continue;
        if (HasExtendedKeys(seat) && mayOutlastMatch(seat)) continue;
        chosen = seat;
        chosenSlack = std::min(s, kUrgencyHorizon);
    }
    return chosen;
}

void StopPrograms() {
    for (ExecBot& program : seating.programs)
        if (program.seat != 0) StopExecBot(program);
    seating.programsInMatch = false;
}

std::uint64_t ProgramSeed(std::uint64_t seed, std::uint64_t match, int seat) {
    std::uint64_t base = seed;
    if (match > 1) {
        // splitmix64 of the two, kept small enough for the form below
        std::uint64_t z = seed * 0x9E3779B97F4A7C15ull + match;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        base = (z ^ (z >> 31)) >> 3;
    }
    // Two copies of one program on two seats play different games.
    return base * kSeatCount + static_cast<std::uint64_t>(seat - 1);
}

void Drive(const key_entry::Moment& moment) {
    // Waits move the clock, so a call with the clock where it was is the poll at a tick's start:
    // the picture then shows the whole of the last tick.
    const bool tickStart = seating.press.clockSeen && moment.clockMs == seating.press.lastClockMs;
    seating.press.clockSeen = true;
    seating.press.lastClockMs = moment.clockMs;
    ArenaView& view = seating.view;
    const pc::Video& video = pc::machine.video;
    Look(view, video);
    if (seating.press.wasInMatch && !view.inMatch) {
        const int winner = OutcomeShown(video);
        for (ExecBot& program : seating.programs)
            if (program.seat != 0) EndExecMatch(program, winner);
        seating.programsInMatch = false;
    }
    seating.press.wasInMatch = view.inMatch;
    if (!view.inMatch || !tickStart) return;
    EndTick(view);
    if (view.tick < seating.press.lastTick) {
        // A new match: a scan code held back in the last one has been read long since.
        seating.press.heldUntilTick = 0;
    }
    seating.press.lastTick = view.tick;

    // Every bot says what it would press; the players' programs are all asked before any answer
    // is waited for.
    if (view.noteChanges && Players(view) > 0) TellPrograms(view, video);
    view.changed.clear();
    const Deadline deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(seating.answerWait.ms);
    std::array<std::optional<Control>, kSeatCount> wants{};
    const int queued = Queued(view);
    const bool amongEquals = AmongEquals(view);
    for (Bot& bot : seating.bots) {
        bot.amongEquals = amongEquals;
        auto& want = wants[static_cast<std::size_t>(bot.seat - 1)];
        if (bot.level != Level::Exec) {
            want = Decide(bot, view, video, queued);
            continue;
        }
        ExecBot& program = seating.programs[static_cast<std::size_t>(bot.seat - 1)];
        if (program.inMatch) want = CollectAnswer(program, deadline, seating.answerWait);
    }

    // The key-entry rule of the bots: a key enters only into an empty buffer, with no scan code
    // held back, so it is read in this very tick and none is left over for the outcome screen.
    // Of the bots that want to press, the one whose cycle must turn soonest goes; among those
    // alike, the first after the seat that pressed last. The others press again at the next
    // tick, having seen it.
    int chosen = 0;
    if (view.tick >= seating.press.heldUntilTick && pc::machine.keyboard.Empty()) {
        std::array<int, kSeatCount> slack{};
        std::array<bool, kSeatCount> wanted{};
        for (int seat = 1; seat <= kSeatCount; ++seat) {
            const SeenCycle& t = view.cycles[static_cast<std::size_t>(seat - 1)];
            slack[static_cast<std::size_t>(seat - 1)] =
                t.seen && t.alive ? KeySlack(view, video, seat) : -1;
            wanted[static_cast<std::size_t>(seat - 1)] =
                wants[static_cast<std::size_t>(seat - 1)].has_value();
        }
        chosen = PickPresser(slack, wanted, seating.press.lastPresser);
    }
    for (Bot& bot : seating.bots) {
        const auto& want = wants[static_cast<std::size_t>(bot.seat - 1)];
        if (bot.seat == chosen) {
            key_entry::Enter({.key = KeyFor(bot.seat, *want),
                              .origin = key_entry::Origin::Bot,
                              .seat = bot.seat});
            NotePressed(bot, view);
            seating.press.lastPresser = bot.seat;
            if (HasExtendedKeys(bot.seat)) seating.press.heldUntilTick = view.tick + 2;
        }
        ExecBot& program = seating.programs[static_cast<std::size_t>(bot.seat - 1)];
        if (program.seat != 0)
            program.fate = !want                ? KeyFate::None
                           : bot.seat == chosen ? KeyFate::Entered
                                                : KeyFate::Dropped;
    }
}

}  // namespace seats
