// What the computer players' decisions cost a tick: bots of one level play seeded matches at tick
// delay 0 on the headless devices, and only the time spent in the seat driver is counted (the
// picture's comparison, the tracking and the planning of every bot at that tick).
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

// As RunMatch starts one, with every cycle a bot of `level`.
void StartMatch(seats::Level level, int players, std::uint64_t seed) {
    ResetMatchState();
    tickDelay = 0;
    playerCount = static_cast<std::int16_t>(players);
    aliveCount = playerCount;
    ClearDevice();
    periodLeft = 0;
    SetBkColor(8);
    std::vector<seats::BotSeat> bots;
    for (int seat = 1; seat <= players; ++seat)
        bots.push_back({seat, level});
    seats::InstallBots(bots, seed);
    key_entry::SetDriver(&TimedDrive);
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

}  // namespace

BENCHMARK_MAIN();
