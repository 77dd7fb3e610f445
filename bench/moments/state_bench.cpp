// What saving, loading and hashing the program's state at the start of a tick costs, in a four-
// player match with a drawn arena, without bots (a room's client) and with four (the sync test,
// a room's own program). The state's size is the counter `bytes`.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/support/headless_graphics.h"
#include "game/match.h"
#include "game/match_tick.h"
#include "game/state.h"
#include "moments/state.h"
#include "platform/devices/machine.h"
#include "platform/graphics/graph.h"
#include "seats/seating.h"

namespace {

std::uint64_t StateBytes(const moments::State& state) {
    std::uint64_t bytes = sizeof(state) + state.services.size() + state.seats.maps.size() +
                          state.seats.bots.size() * sizeof(seats::Bot);
    return state.seats.kept ? bytes : bytes - sizeof(state.seats.view);
}

// A match of four some ticks in, with the bots of `bots` seats installed.
void StartMatch(int bots) {
    bench_support::OpenHeadlessGraphics();
    SetTextJustify(kCenterText, kCenterText);
    std::vector<seats::BotSeat> seated;
    for (int seat = 1; seat <= bots; ++seat)
        seated.emplace_back(seat, seats::Level::Hard);
    seats::InstallBots(seated, 1);
    ResetMatchState();
    tickDelay = 0;
    playerCount = 4;
    aliveCount = 4;
    ClearDevice();
    periodLeft = 0;
    for (int tick = 0; tick < 200; ++tick)
        RunTick();
}

void BM_Save(benchmark::State& state) {
    StartMatch(static_cast<int>(state.range(0)));
    moments::State saved;
    for (auto _ : state) {
        moments::Save(saved);
        benchmark::DoNotOptimize(saved.machine.video.pixels.data());
    }
    if (aliveCount != 4) state.SkipWithError("a cycle crashed before the save");
    state.counters["bytes"] = static_cast<double>(StateBytes(saved));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * StateBytes(saved)));
}
BENCHMARK(BM_Save)->Arg(0)->Arg(4)->ArgName("bots");

void BM_Load(benchmark::State& state) {
    StartMatch(static_cast<int>(state.range(0)));
    moments::State saved;
    moments::Save(saved);
    for (auto _ : state) {
        moments::Load(saved);
        benchmark::ClobberMemory();
    }
    state.counters["bytes"] = static_cast<double>(StateBytes(saved));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * StateBytes(saved)));
}
BENCHMARK(BM_Load)->Arg(0)->Arg(4)->ArgName("bots");

void BM_Hash(benchmark::State& state) {
    StartMatch(static_cast<int>(state.range(0)));
    moments::State saved;
    moments::Save(saved);
    std::uint64_t hash = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(hash ^= moments::Hash(saved));
    if (hash == 0 && state.iterations() % 2 == 1) state.SkipWithError("the hash is stuck at 0");
}
BENCHMARK(BM_Hash)->Arg(0)->Arg(4)->ArgName("bots");

// A rollback's work: load a saved tick and run ten ticks again, as a client does when news of
// ten ticks ago comes.
void BM_LoadAndRunTen(benchmark::State& state) {
    StartMatch(0);
    moments::State saved;
    moments::Save(saved);
    moments::BeginRerun();
    for (auto _ : state) {
        moments::Load(saved);
        for (int tick = 0; tick < 10; ++tick)
            RunTick();
    }
    moments::EndRerun();
    if (aliveCount != 4) state.SkipWithError("a cycle crashed");
}
BENCHMARK(BM_LoadAndRunTen);

}  // namespace

BENCHMARK_MAIN();
