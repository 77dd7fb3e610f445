// The program's entry and outer loop: key help and delay entry on the text console, then menu,
// match and outcome on the graphics surface until the players quit, then the farewell.
#include "game/program.h"

#include "cpuid/cpuid.h"
#include "game/match.h"
#include "game/menu.h"
#include "game/outcome.h"
#include "game/state.h"
#include "game/texts.h"
#include "platform/console/console.h"
#include "platform/graphics/graph.h"

namespace {

// The colours of the key-help lines are the trail colours of the players' cycles.
constexpr int kWhite = 15, kLightBlue = 9, kYellow = 14, kLightRed = 12, kLightGrey = 7;
constexpr int kBlack = 0, kRed = 4;

void ShowKeyHelp() {
    SetConsoleMode(kConsoleMode80x25 + kConsoleFont8x8);
    ClearConsole();
    WriteTextLine(texts::kHelpTitle);
    WriteTextLine(texts::kHelpDelay);
    SetConsoleForeground(kWhite);
    WriteTextLine(texts::kHelpPlayer1);
    SetConsoleForeground(kLightBlue);
    WriteTextLine(texts::kHelpPlayer2);
    SetConsoleForeground(kYellow);
    WriteTextLine(texts::kHelpPlayer3);
    SetConsoleForeground(kLightRed);
    WriteTextLine(texts::kHelpPlayer4);
    SetConsoleForeground(kLightGrey);
    WriteTextLine(texts::kHelpCapsLock);
    WriteText(texts::kDelayPrompt);
}

[[noreturn]] void Farewell() {
    CloseGraph();
    SetConsoleBackground(kRed);
    SetConsoleForeground(kYellow);
    WriteTextLine(texts::kFarewellMaker);
    WriteTextLine(texts::kFarewellMotto);
    SetConsoleBackground(kBlack);
    SetConsoleForeground(kLightGrey);
    WaitUntilKeyWaiting();  // the key is left in the buffer
    EndProgram(0);
}

}  // namespace

void StartGraphics(std::int16_t driver, std::int16_t mode) {
    // The kernel writes the detected driver and mode (or an error) back into these copies; the
    // program never looks at them, nor at the result.
    InitGraph(driver, mode, "");
}

namespace {

// The menu, a match and its outcome, again and again, then the farewell; `inMatch`: from the
// start of a match's tick.
[[noreturn]] void PlaySessions(bool inMatch) {
    for (;; inMatch = false) {
        if (inMatch) {
            RunMatchTicks();
        } else {
            if (lastKey == 'D') break;
            ResetMatchState();
            ShowMenu();
            if (playerCount == 5) break;
            if (playerCount < 2 || playerCount > 4) continue;  // the menu showed its complaint
            RunMatch();
        }
        ShowOutcome();
    }
    Farewell();
}

}  // namespace

void RunProgram() {
    IdentifyProcessor();

    ShowKeyHelp();
    tickDelay = static_cast<std::int16_t>(ReadNumber());
    StartGraphics(kDetect, 0);
    PlaySessions(false);
}

void ResumeProgramInMatch() {
    PlaySessions(true);
}
