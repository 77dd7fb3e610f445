// The screen after a match: the winner in its trail colour, or the news that every cycle crashed.
#include "game/outcome.h"

#include <array>
#include <string_view>

#include "game/state.h"
#include "platform/console/console.h"
#include "platform/cp850.h"
#include "platform/graphics/graph.h"

namespace {

constexpr int kOutcomeFontSize = 6;

// The double quotes are part of what the screen shows.
constexpr cp850::Cp850Text kWinnerText1{"\"Jogador1 Benceu.\""};
constexpr cp850::Cp850Text kWinnerText2{"\"Jogador2 Benceu.\""};
constexpr cp850::Cp850Text kWinnerText3{"\"Jogador3 Benceu.\""};
constexpr cp850::Cp850Text kWinnerText4{"\"Jogador4 Benceu.\""};
constexpr std::array<std::string_view, 4> kWinnerTexts = {kWinnerText1, kWinnerText2, kWinnerText3,
                                                          kWinnerText4};
constexpr cp850::Cp850Text kAllCrashedText{"\"Morreram todos.\""};

// A cycle that did not take part is never marked crashed, but every cycle that took part comes
// before it, so the first cycle still running is always the winner.
int WinnerIndex() {
    int i = 0;
    while (i < 3 && cycles[i].crashed != 0)
        ++i;
    return i;
}

}  // namespace

// The text is drawn with the centre justification the menu set; the all-crashed text keeps the
// drawing colour the match left.
void ShowOutcome() {
    if (aliveCount == 1) {
        SetTextStyle(kTriplexFont, kHorizontalDirection, kOutcomeFontSize);
        int winner = WinnerIndex();
        ClearDevice();
        SetColor(cycles[winner].colour);
        OutTextXY(320, 240, kWinnerTexts[winner]);
        NextKey();
    } else if (aliveCount == 0) {
        ClearDevice();
        SetTextStyle(kTriplexFont, kHorizontalDirection, kOutcomeFontSize);
        OutTextXY(320, 240, kAllCrashedText);
        NextKey();
    }
}
