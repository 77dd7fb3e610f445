// The match engine: cycles advance every tick, crash on trails and walls, and the arena is wiped
// every 1,920 ticks.
#include "game/match.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "game/key_table.h"
#include "game/match_tick.h"
#include "game/start_table.h"
#include "game/state.h"
#include "platform/console/console.h"
#include "platform/graphics/graph.h"

namespace {

constexpr std::int16_t kPeriodTicks = 1920;
constexpr int kWallColour = 15;
constexpr int kCrashToneMs = 50;

// A colour is lethal when it is any cycle's trail colour, taking part or not, or the walls'.
bool IsLethal(int colour) {
    if (colour == kWallColour) return true;
    for (const Cycle& cycle : cycles)
        if (cycle.colour == colour) return true;
    return false;
}

bool TakesPart(int index) {
    return index < 2 || (index == 2 ? playerCount >= 3 : playerCount == 4);
}

void ReadOneKey() {
    if (!KeyWaiting()) return;
    lastKey = NextKey();
    ApplyMatchKey(lastKey);
}

// A step of one pixel in each heading, indexed by its code.
struct Step {
    int dx, dy;
};
constexpr std::array<Step, 5> kSteps = {{{0, 0}, {0, -1}, {0, 1}, {1, 0}, {-1, 0}}};

// Every cycle moves, whether it takes part or has crashed; only the test below tells them apart.
void AdvanceCycles() {
    for (Cycle& cycle : cycles) {
        Step step = kSteps[static_cast<std::size_t>(cycle.heading)];
        cycle.x = static_cast<std::int16_t>(cycle.x + step.dx * cycle.speed);
        cycle.y = static_cast<std::int16_t>(cycle.y + step.dy * cycle.speed);
    }
}

void Crash(int index) {
    --aliveCount;
    cycles[index].crashed = 1;
    ToneOn(kCrashToneHz[index]);
    WaitMilliseconds(kCrashToneMs);
    ToneOff();
}

// Only the landing pixel counts: at speed 2 the pixel passed over is neither tested nor drawn.
void TestAndDraw() {
    for (int i = 0; i < 4; ++i) {
        Cycle& cycle = cycles[i];
        if (!TakesPart(i) || cycle.crashed == 1) continue;
        pixelUnderHead = static_cast<std::int16_t>(GetPixel(cycle.x, cycle.y));
        if (IsLethal(pixelUnderHead))
            Crash(i);
        else
            PutPixel(cycle.x, cycle.y, cycle.colour);
    }
}

void WipeArena() {
    SetBkColor(0);
    ClearDevice();
    periodLeft = kPeriodTicks;
    hudBar = {0, -640, -1280};
    SetLineStyle(kSolidLine, 0, kThickWidth);
    SetColor(kWallColour);
    Line(1, 1, 1, 639);
    Line(1, 17, 639, 17);  // closes the arena at the top; the bars live above it
    Line(639, 479, 639, 1);
    Line(639, 479, 1, 479);
}

// The countdown goes to the text console, which does not show while graphics are open.
void WriteCountdown() {
    --periodLeft;
    MoveCursor(1, 1);
    WriteNumber(periodLeft);
}

// The bars are never erased before the next wipe, so each grows by one pixel a tick; the later
// two start far to the left of the screen and show only once their ends reach column 0.
void DrawProgressBars() {
    for (std::int16_t& end : hudBar)
        end = static_cast<std::int16_t>(end + 1);
    SetLineStyle(kDottedLine, 0, 0);
    SetColor(1);
    Line(0, 7, hudBar[0], 7);
    SetColor(2);
    Line(0, 10, hudBar[1], 10);
    SetColor(3);
    Line(0, 13, hudBar[2], 13);
}

}  // namespace

void ResetMatchState() {
    cycles = kStartTable;
    playerCount = 0;
    aliveCount = 0;
    periodLeft = 0;
    pixelUnderHead = 0;
}

void RunTick() {
    ReadOneKey();
    AdvanceCycles();
    WaitMilliseconds(static_cast<std::uint16_t>(tickDelay));
    TestAndDraw();
    if (periodLeft == 0) WipeArena();
    WriteCountdown();
    DrawProgressBars();
}

void RunMatch() {
    aliveCount = playerCount;
    ClearDevice();
    periodLeft = 0;
    SetBkColor(8);
    RunMatchTicks();
}

void RunMatchTicks() {
    while (aliveCount != 1 && aliveCount != 0)
        RunTick();
}
