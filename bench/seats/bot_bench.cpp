// What the computer players' decisions cost a tick: bots of one level play seeded matches at tick
// delay 0 on the headless devices, and only the time spent in the seat driver is counted (the
// picture's comparison, the tracking and the planning of every bot at that tick). And what players'
// own programs cost: the seat driver's time with programs that answer at once, beside none.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "bench/support/headless_graphics.h"
#include "game/match.h"
#include "game/match_tick.h"
#include "game/state.h"
#include "hosts/headless/headless.h"
#include "keyentry/key_entry.h"
#include "platform/graphics/graph.h"
#include "seats/search.h"
#include "seats/seating.h"

namespace {

constexpr std::uint64_t kTickCap = 20000;
double driveSeconds = 0;

void TimedDrive(const key_entry::Moment& moment) {
    const auto start = std::chrono::steady_clock::now();
    seats::Drive(moment);
    driveSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// As RunMatch starts one, with `bots` on the seats.
void StartMatch(const std::vector<seats::BotSeat>& bots, int players, std::uint64_t seed) {
    ResetMatchState();
    tickDelay = 0;
    playerCount = static_cast<std::int16_t>(players);
    aliveCount = playerCount;
    ClearDevice();
    periodLeft = 0;
    SetBkColor(8);
    seats::InstallBots(bots, seed);
    key_entry::SetDriver(&TimedDrive);
}

void StartMatch(seats::Level level, int players, std::uint64_t seed) {
    std::vector<seats::BotSeat> bots;
    for (int seat = 1; seat <= players; ++seat)
        bots.push_back({seat, level});
    StartMatch(bots, players, seed);
}

void BM_BotsTick(benchmark::State& state) {
    const auto level = static_cast<seats::Level>(state.range(0));
    const int players = static_cast<int>(state.range(1));
    bench_support::OpenHeadlessGraphics();
    std::uint64_t seed = 1, ticks = 0, matches = 1, allTicks = 0;
    const std::uint64_t scoredBefore = seats::ScoredPositions();
    StartMatch(level, players, seed);
    for (auto _ : state) {
        driveSeconds = 0;
        RunTick();
        state.SetIterationTime(driveSeconds);
        ++allTicks;
        if (aliveCount <= 1 || ++ticks >= kTickCap) {
            StartMatch(level, players, ++seed);
            ticks = 0;
            ++matches;
        }
    }
    state.counters["matches"] = static_cast<double>(matches);
    // Positions the bots' searches scored (one flood fill of the grid each), per tick.
    state.counters["scored"] = static_cast<double>(seats::ScoredPositions() - scoredBefore) /
                               static_cast<double>(allTicks);
    state.SetLabel(std::to_string(players) + " " + std::string(seats::LevelName(level)) + " bots");
}
BENCHMARK(BM_BotsTick)
    ->ArgsProduct({{1, 2, 3}, {2}})
    ->Args({3, 4})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(3.0);

// Idle programs on seats 2 (one) or 1 to 4 (four), the other cycles nobody's; none: the driver
// alone, as it reads the picture. Every cycle runs straight into a wall, and a new match starts.
void BM_ProgramsTick(benchmark::State& state) {
    const int programs = static_cast<int>(state.range(0));
    const int players = programs > 1 ? programs : 2;
    std::vector<seats::BotSeat> bots;
    for (int seat = programs == 1 ? 2 : 1; bots.size() < static_cast<std::size_t>(programs); ++seat)
        bots.push_back({seat, seats::Level::Exec, BRIM_IDLE_PROGRAM});
    bench_support::OpenHeadlessGraphics();
    std::uint64_t seed = 1, told = 0;
    StartMatch(bots, players, seed);
    for (auto _ : state) {
        driveSeconds = 0;
        RunTick();
        state.SetIterationTime(driveSeconds);
        if (aliveCount == 0) {
            told += seats::seating.view.tick;
            StartMatch(bots, players, ++seed);
        }
    }
    told += seats::seating.view.tick;
    for (const seats::ExecBot& program : seats::seating.programs)
        if (program.seat != 0 && program.failed) state.SkipWithError("a program failed");
    if (programs > 0 && told == 0) state.SkipWithError("no program was told a tick");
    seats::StopPrograms();
    state.SetLabel(std::to_string(programs) + " idle programs");
}
BENCHMARK(BM_ProgramsTick)
    ->Arg(0)
    ->Arg(1)
    ->Arg(4)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(2.0);

// The floor under the above: one "go" to an idle program and its answer, nothing else told.
void BM_ProgramRoundTrip(benchmark::State& state) {
    seats::ExecBot program;
    program.seat = 2;
    program.command = BRIM_IDLE_PROGRAM;
    program.inMatch = true;
    if (!seats::StartExecBot(program)) state.SkipWithError("the program did not start");
    std::uint64_t tick = 0, answered = 0;
    for (auto _ : state) {
        seats::SendTick(program, ++tick, 2, {}, {});
        seats::CollectAnswer(program, std::chrono::steady_clock::now() + std::chrono::seconds(2),
                             {});
        if (!program.failed) ++answered;
    }
    if (answered != tick) state.SkipWithError("a program failed");
    seats::StopExecBot(program);
}
BENCHMARK(BM_ProgramRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
