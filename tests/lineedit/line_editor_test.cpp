// The graphics line editor, driven through the simulated keyboard on an open graphics surface.
#include "lineedit/line_editor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/headless/headless.h"
#include "platform/console/console.h"
#include "platform/cp850.h"
#include "platform/devices/machine.h"
#include "platform/graphics/graph.h"

namespace {

using Keys = std::vector<pc::BiosKey>;

// Printable keys as the BIOS gives them for Alt+keypad entry: the byte and scan code 0. The
// editor looks at scan codes only for Enter and Esc.
Keys Chars(std::string_view text) {
    Keys keys;
    for (char c : text)
        keys.push_back({static_cast<std::uint8_t>(c), 0});
    return keys;
}
Keys operator+(Keys a, const Keys& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// Code page 850 letters outside a-z, which upper-casing leaves alone.
constexpr cp850::Cp850Text kAccented{"çãÉ9#"};

const Keys kEnter = {{13, 0x1C}};
const Keys kEsc = {{27, 0x01}};
const Keys kBackspace = {{8, 0x0E}};
const Keys kLeftArrow = {{0, 0x4B}};

constexpr int kRow = 100;
constexpr int kColumn = 200;
constexpr int kBack = 2;   // green
constexpr int kText = 14;  // yellow
constexpr int kUnder = 4;  // red, what lies under the editor before it starts

class LineEditor : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // No script: a read with no key pushed ends the run instead of hanging.
        headless::Start({.outDir = ::testing::TempDir()}, {});
        std::int16_t driver = kDetect, mode = 0;
        InitGraph(driver, mode, "");
    }
    void SetUp() override {
        ClearDevice();
        SetLineStyle(kSolidLine, 0, kNormalWidth);
        SetTextJustify(kLeftText, kTopText);
        SetTextStyle(kDefaultFont, kHorizontalDirection, 1);
        SetColor(kUnder);
        for (int y = kRow - 10; y < kRow + 30; ++y)
            Line(0, y, 639, y);
        pc::machine.keyboard.Clear();
    }
    static std::string Run(const Keys& keys, std::int16_t maxLen, std::int16_t cellWidth = 8,
                           char cursorChar = '_') {
        for (pc::BiosKey key : keys)
            EXPECT_TRUE(pc::machine.keyboard.Push(key));
        return GraphReadLine(kColumn, kRow, maxLen, kBack, kText, cellWidth, cursorChar);
    }
    // How many pixels of the cell square at `cell` hold `colour`.
    static int CountInCell(int cell, int colour, int cellWidth = 8) {
        int n = 0;
        for (int y = kRow; y <= kRow + cellWidth; ++y)
            for (int x = kColumn + cell * cellWidth; x <= kColumn + cell * cellWidth + cellWidth;
                 ++x)
                n += GetPixel(x, y) == colour;
        return n;
    }
};

struct Case {
    const char* name;
    Keys keys;
    std::int16_t maxLen;
    std::int16_t cellWidth;
    std::string result;
};

TEST_F(LineEditor, ReturnsTheTypedLine) {
    const Case cases[] = {
        {"enter first", kEnter, 1, 8, ""},
        {"esc after typing", Chars("12") + kEsc, 5, 8, "sai"},
        {"esc first", kEsc, 5, 8, "sai"},
        {"letters upper-cased", Chars("sai") + kEnter, 3, 8, "SAI"},
        {"accented and digits unchanged", Chars(kAccented) + kEnter, 5, 8, std::string(kAccented)},
        {"zero character stored", kLeftArrow + Chars("x") + kEnter, 5, 8, std::string("\0X", 2)},
        {"maxLen 0 keeps nothing", Chars("12") + kBackspace + Chars("3") + kEnter, 0, 8, ""},
        {"maxLen 1 drops the rest", Chars("234") + kEnter, 1, 8, "2"},
        {"maxLen 1 after backspace", Chars("2") + kBackspace + Chars("3") + kEnter, 1, 8, "3"},
        {"backspace at start", kBackspace + Chars("x") + kEnter, 3, 8, "X"},
        {"backspace after k", Chars("abc") + kBackspace + kBackspace + Chars("d") + kEnter, 5, 8,
         "AD"},
        {"backspace past start", Chars("a") + kBackspace + kBackspace + Chars("b") + kEnter, 5, 8,
         "B"},
        {"backspace on a full line", Chars("ab") + kBackspace + Chars("c") + kEnter, 2, 8, "AC"},
        {"cell width 0: no backspace", Chars("ab") + kBackspace + Chars("c") + kEnter, 5, 0, "ABC"},
        {"negative cell width", Chars("ab") + kBackspace + Chars("c") + kEnter, 5, -12, "ABC"},
        {"code 8 is backspace whatever the scan", Chars("ab") + Keys{{8, 0x30}} + kEnter, 5, 8,
         "A"},
        {"scan 1Ch ends whatever the code", Chars("ab") + Keys{{8, 0x1C}}, 5, 8, "A"},
        {"ctrl+enter ends", Chars("a") + Keys{{10, 0x1C}}, 5, 8, "A"},
        {"negative maxLen holds nothing", Chars("ab") + kEnter, -3, -8, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        EXPECT_EQ(Run(c.keys, c.maxLen, c.cellWidth), c.result);
        EXPECT_TRUE(pc::machine.keyboard.Empty());
        EXPECT_EQ(GetColor(), kText);
    }
}

TEST_F(LineEditor, EnterFirstErasesTheCursorCell) {
    EXPECT_EQ(Run(kEnter, 1), "");
    EXPECT_EQ(CountInCell(0, kBack), 9 * 9);
    EXPECT_EQ(GetPixel(kColumn - 1, kRow), kUnder);
    EXPECT_EQ(GetPixel(kColumn + 9, kRow), kUnder);
    EXPECT_EQ(GetPixel(kColumn, kRow + 9), kUnder);
}

TEST_F(LineEditor, TypedCharactersStayAfterEsc) {
    EXPECT_EQ(Run(Chars("12") + kEsc, 5), "sai");
    EXPECT_GT(CountInCell(0, kText), 0);
    EXPECT_GT(CountInCell(1, kText), 0);
    EXPECT_EQ(CountInCell(2, kBack), 9 * 9);  // the cursor's cell
}

TEST_F(LineEditor, BackspaceErasesTheCurrentAndThePreviousCell) {
    // Esc erases only the cell the cursor is on, so the first erase of Backspace shows in cell 2.
    EXPECT_EQ(Run(Chars("ab") + kBackspace + kEsc, 5), "sai");
    EXPECT_GT(CountInCell(0, kText), 0);
    EXPECT_EQ(CountInCell(1, kBack), 9 * 9);
    EXPECT_EQ(CountInCell(2, kBack), 9 * 9);
}

TEST_F(LineEditor, BackspaceAtTheStartDrawsNothing) {
    EXPECT_EQ(Run(kBackspace + kEsc, 5), "sai");
    // An unguarded Backspace would erase the cell left of the line and draw the cursor there.
    for (int y = kRow; y <= kRow + 8; ++y)
        for (int x = kColumn - 8; x < kColumn; ++x)
            ASSERT_EQ(GetPixel(x, y), kUnder) << x << "," << y;
}

TEST_F(LineEditor, EraseFollowsTheCurrentLineStyle) {
    SetLineStyle(kDottedLine, 0, kNormalWidth);
    EXPECT_EQ(Run(kEnter, 1), "");
    EXPECT_GT(CountInCell(0, kBack), 0);
    EXPECT_GT(CountInCell(0, kUnder), 0);
}

TEST_F(LineEditor, LeavesAScanCodeHeldBackByNextKey) {
    pc::machine.keyboard.Push({0, 0x3B});  // F1
    EXPECT_EQ(NextKey(), 0);
    EXPECT_EQ(Run(Chars("5") + kEnter, 1), "5");
    EXPECT_EQ(NextKey(), 0x3B);
}

TEST_F(LineEditor, EraseCellOfNegativeSizeOnlySetsTheColour) {
    SetColor(3);
    EraseCell(kColumn, kRow, -1, kBack, kText);
    EXPECT_EQ(GetColor(), kText);
    EXPECT_EQ(GetPixel(kColumn, kRow), kUnder);
}

}  // namespace
