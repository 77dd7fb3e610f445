// What one match tick costs with four cycles at tick delay 0, and what writing only its pixels
// with plain stores costs: the four heads and the three dotted progress bars.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "bench/support/headless_graphics.h"
#include "game/match.h"
#include "game/match_tick.h"
#include "game/state.h"
#include "hosts/headless/headless.h"
#include "platform/devices/machine.h"
#include "platform/graphics/graph.h"

namespace {

// The arena is wiped every 1,920 ticks; in four runs of 480 ticks heading right from column 10,
// the cycles use fresh rows each run and never reach a trail or a wall.
constexpr int kRunTicks = 480;
constexpr int kPeriodTicks = 1920;

void PlaceCycles(int run) {
    for (int i = 0; i < 4; ++i) {
        Cycle& c = cycles[i];
        c.x = 10;
        c.y = static_cast<std::int16_t>(30 + 110 * i + 20 * (run % 4));
        c.heading = Heading::Right;
        c.speed = 1;
        c.crashed = 0;
    }
}

// The surface as the menu leaves it: text centred on its point.
void OpenGraphics() {
    bench_support::OpenHeadlessGraphics();
    SetTextJustify(kCenterText, kCenterText);
}

void BM_MatchTick(benchmark::State& state) {
    OpenGraphics();
    ResetMatchState();
    tickDelay = 0;
    playerCount = 4;
    aliveCount = 4;
    ClearDevice();
    periodLeft = 0;
    PlaceCycles(0);
    int tick = 0;
    for (auto _ : state) {
        RunTick();
        if (++tick % kRunTicks == 0) PlaceCycles(tick / kRunTicks);
    }
    if (aliveCount != 4) state.SkipWithError("a cycle crashed");
    benchmark::DoNotOptimize(pc::machine.video.pixels.data());
}
BENCHMARK(BM_MatchTick);

// The same pixels with plain stores: the heads, then each bar's dots (pattern 1100 from column 0)
// up to its end.
void BM_TickPixelFloor(benchmark::State& state) {
    auto& pixels = pc::machine.video.pixels;
    std::array<int, 4> x{}, y{};
    std::array<int, 3> bar{};
    constexpr std::array<std::uint8_t, 4> kColours = {15, 9, 14, 12};
    auto place = [&](int run) {
        for (int i = 0; i < 4; ++i) {
            x[i] = 10;
            y[i] = 30 + 110 * i + 20 * (run % 4);
        }
    };
    place(0);
    int tick = 0;
    for (auto _ : state) {
        if (tick % kPeriodTicks == 0) bar = {0, -640, -1280};
        for (int i = 0; i < 4; ++i) {
            ++x[i];
            pixels[static_cast<std::size_t>(y[i] * pc::kScreenWidth + x[i])] = kColours[i];
        }
        for (int b = 0; b < 3; ++b) {
            const int end = ++bar[b] < 0 ? 0 : (bar[b] > 639 ? 639 : bar[b]);
            std::uint8_t* row = &pixels[static_cast<std::size_t>((7 + 3 * b) * pc::kScreenWidth)];
            const auto colour = static_cast<std::uint8_t>(b + 1);
            for (int col = 0; col <= end; col += 4) {
                row[col] = colour;
                if (col + 1 <= end) row[col + 1] = colour;
            }
        }
        benchmark::ClobberMemory();
        if (++tick % kRunTicks == 0) place(tick / kRunTicks);
    }
}
BENCHMARK(BM_TickPixelFloor);

}  // namespace

BENCHMARK_MAIN();
