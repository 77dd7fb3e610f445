// The whole program in the headless runner, driven by a fuzzed key script or recording (as the
// runner reads --keys: the recording's lines, then the script's) for up to a minute of program
// time: it ends with one of the statuses the program and the runner give, a run that ends
// normally has said its farewell on the screen, and a cut recording never plays past its cut.
#include <cstdint>
#include <string>

#include "game/program.h"
#include "game/state.h"
#include "hosts/headless/headless.h"
#include "keyentry/key_entry.h"
#include "platform/devices/machine.h"
#include "recording/player.h"
#include "recording/reader.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

// Every program-wide variable of the game at its start value, as in a fresh process.
void ResetGameState() {
    tickDelay = 0;
    lastKey = 0;
    playerCount = 0;
    cycles = {};
    aliveCount = 0;
    periodLeft = 0;
    hudBar = {};
    pixelUnderHead = 0;
}

// The farewell's last line, "Esperai pela Brim": the start is plain ASCII in code page 850.
bool SaidFarewell() {
    const std::string wanted = "Esperai pela Brim";
    std::string screen;
    for (const pc::TextCell& cell : pc::machine.video.cells)
        screen.push_back(static_cast<char>(cell.character));
    return screen.find(wanted) != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    recording::Recording recorded;
    std::string scriptText;
    recording::ReadError damaged;
    if (!recording::Read(text, recorded, scriptText, damaged)) return 0;
    headless::Script script;
    headless::ScriptError bad;
    if (!headless::ParseScript(scriptText, script, bad)) return 0;
    ResetGameState();
    pc::machine.video = {};
    headless::Start({.clockStartHundredths = recorded.header.startHundredths, .maxMs = 60000},
                    std::move(script));
    const bool cut = recorded.cut;
    std::uint64_t lastCall = 0;
    if (!recorded.entries.empty()) lastCall = recorded.entries.back().moment.call;
    if (recorded.isRecording) recording::Play(std::move(recorded.entries), cut);
    int status = -1;
    try {
        RunProgram();
    } catch (const headless::ProgramEnded& end) {
        status = end.code;
    }
    // 0 quit, 1 no graphics, 106 a number that is not one, 255 Ctrl-Break; the runner's own 3
    // (no keys left) and 4 (time limit).
    FUZZ_CHECK(status == 0 || status == 1 || status == 3 || status == 4 || status == 106 ||
               status == 255);
    if (status == 0) FUZZ_CHECK(SaidFarewell());
    if (cut) FUZZ_CHECK(key_entry::Now().call <= lastCall + 1);
    return 0;
}
