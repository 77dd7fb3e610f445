// The main menu: processor label, random title, the framed prompt for the number of players, and
// the complaint about an answer it does not know.
#include "game/menu.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "cpuid/cpuid.h"
#include "game/state.h"
#include "lineedit/line_editor.h"
#include "platform/console/console.h"
#include "platform/cp850.h"
#include "platform/graphics/graph.h"

namespace {

using cp850::Cp850Text;

// By processor class, from -1 (unknown) to 4.
constexpr Cp850Text kCpuUnknown{"CPU Desconhecido"};
constexpr Cp850Text kCpu8088{"CPU 8088"};
constexpr Cp850Text kCpu80186{"CPU 80186"};
constexpr Cp850Text kCpu80280{"CPU 80280"};
constexpr Cp850Text kCpu80386{"CPU 80386"};
constexpr Cp850Text kCpu80486{"CPU 80486"};
constexpr std::array<std::string_view, 6> kCpuLabels = {kCpuUnknown, kCpu8088,  kCpu80186,
                                                        kCpu80280,   kCpu80386, kCpu80486};

constexpr Cp850Text kTitle{"BrimVOLT -> Uma cópia do PRAXU."};

// The prompt frame, one 47-character line every 8 pixels from row 150 down.
constexpr Cp850Text kFrameTop{"╔═════════════════════════════════════════════╗"};
constexpr Cp850Text kFrameBlank{"║                                             ║"};
constexpr Cp850Text kFramePrompt{"║  Escreva o numero de jogadores(2,3 ou 4):   ║"};
constexpr Cp850Text kFrameQuit{"║            (5) Para Sair                    ║"};
constexpr Cp850Text kFrameHelp{"║            (6) Instruções                   ║"};
constexpr Cp850Text kFrameBottom{"╚═════════════════════════════════════════════╝"};
constexpr std::array<std::string_view, 9> kFrame = {kFrameTop,   kFrameBlank,  kFrameBlank,
                                                    kFrameBlank, kFramePrompt, kFrameQuit,
                                                    kFrameHelp,  kFrameBlank,  kFrameBottom};
constexpr int kFrameTopRow = 150;
constexpr int kFrameLineStep = 8;

constexpr Cp850Text kWarning{"Este jogo não é recomendado a quem sofra de coração"};
constexpr Cp850Text kSlogan{"MORTE AO ZEBO KRANT"};
constexpr Cp850Text kCredit{"Adapatação de Tavesk-Ware®"};

constexpr Cp850Text kWrongNumber{"Numero Incorreto."};
constexpr Cp850Text kCannotRead{"Não Sabes LER!!!!!"};

// Where the answer is typed: just right of the prompt, one character in 12-pixel cells.
constexpr std::int16_t kAnswerColumn = 490;
constexpr std::int16_t kAnswerRow = 183;
constexpr std::int16_t kAnswerLength = 1;
constexpr std::int16_t kAnswerCellWidth = 12;

// The answers that start a match or quit, with the player count each one sets.
struct Answer {
    std::string_view text;
    std::int16_t players;
};
constexpr std::array<Answer, 4> kAnswers = {{{"2", 2}, {"3", 3}, {"4", 4}, {"5", 5}}};

void ShowComplaint() {
    ClearDevice();
    SetColor(1);
    SetTextStyle(kTriplexFont, kHorizontalDirection, 6);
    OutTextXY(320, 200, kWrongNumber);
    OutTextXY(320, 239, kCannotRead);
    NextKey();
}

}  // namespace

void ShowMenu() {
    ClearDevice();
    SetTextStyle(kTriplexFont, kHorizontalDirection, 5);
    SetTextJustify(kCenterText, kCenterText);
    // The label keeps whatever colour the previous screen left.
    if (CpuClass >= -1 && CpuClass <= 4)
        OutTextXY(320, 100, kCpuLabels[static_cast<std::size_t>(CpuClass + 1)]);

    SeedRandomFromClock();
    SetTextJustify(kCenterText, kCenterText);
    SetTextStyle(RandomBelow(4), kHorizontalDirection, 0);
    SetColor(RandomBelow(16));
    OutTextXY(329, 6, kTitle);

    SetTextStyle(kDefaultFont, kHorizontalDirection, 1);
    SetColor(15);
    for (std::size_t i = 0; i < kFrame.size(); ++i)
        OutTextXY(320, kFrameTopRow + static_cast<int>(i) * kFrameLineStep, kFrame[i]);

    SetColor(10);
    OutTextXY(320, 400, kWarning);
    SetColor(11);
    OutTextXY(320, 350, kSlogan);
    SetColor(12);
    OutTextXY(320, 476, kCredit);

    const std::string menuEntry =
        GraphReadLine(kAnswerColumn, kAnswerRow, kAnswerLength, 0, 11, kAnswerCellWidth, ' ');
    for (const Answer& answer : kAnswers) {
        if (menuEntry == answer.text) {
            playerCount = answer.players;
            return;
        }
    }
    ShowComplaint();
}
