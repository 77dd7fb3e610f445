/*
 * Checks the text console from key to screen on the headless machine. Keys go into the keyboard of
 * the shared pc::machine, by hand or from a timed script, and ReadNumber, NextKey or BiosReadKey
 * takes them out. The results are read back from the return value, the video cells, the cursor and
 * the headless clock. Where a read is expected to end the program, EndOf runs it and hands back
 * the exit code and standard output. The number parser is also tested alone, without the machine.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "hosts/headless/headless.h"
#include "platform/console/console.h"
#include "platform/console/number_token.h"
#include "platform/devices/machine.h"
#include "platform/devices/pc_keyboard.h"
#include "tests/platform/program_end.h"

namespace {

using pc::BiosKey;

// A BiosKey is the character, then the scan code. Extended keys such as the up arrow and F10 have
// character 0, so the scan code alone tells them apart.
constexpr BiosKey kEnter{'\r', 0x1C}, kEsc{0x1B, 0x01}, kBackspace{'\b', 0x0E};
constexpr BiosKey kUp{0, 0x48}, kF10{0, 0x44};

// Goes the way a real keystroke does, from character to scan code and shift state to BIOS key, so
// the scan code is right too. The character must be one that a stroke can type.
BiosKey Typed(char c) {
    auto stroke = pc::StrokeForCharacter(static_cast<std::uint8_t>(c));
    return *pc::TranslateKey(stroke->scanCode, pc::KeyBlock::Main, stroke->shift ? pc::kShift : 0);
}

// The keyboard takes 15 keys, so longer text needs a script. A failed ASSERT_TRUE leaves only this
// helper, not the test that called it.
void Type(const std::string& text) {
    for (char c : text)
        ASSERT_TRUE(pc::machine.keyboard.Push(Typed(c)));
}

void Press(BiosKey key) {
    ASSERT_TRUE(pc::machine.keyboard.Push(key));
}

class ConsoleInput : public ::testing::Test {
  protected:
    void SetUp() override {
        headless::Start({}, {});
        // The 8x8 font doubles the 25 rows to 50, which the scrolling test counts on.
        SetConsoleMode(kConsoleMode80x25 + kConsoleFont8x8);
    }
};

TEST(NumberToken, AcceptsExactlyTheNumberForms) {
    struct Case {
        const char* token;
        std::optional<std::int32_t> value;
    };
    // Decimal values must fit a signed 32-bit number, so 2147483648 is refused rather than
    // wrapped. Hex is taken as a 32-bit pattern instead: $FFFFFFFF is -1, and only a ninth
    // significant digit is too much. A sign may stand before the dollar, as in "-$10", which is
    // -16.
    const Case cases[] = {
        {"10", 10},
        {"+7", 7},
        {"-1", -1},
        {"0005", 5},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"$1F", 31},
        {"$ff", 255},
        {"-$10", -16},
        {"$FFFFFFFF", -1},
        {"$100000000", std::nullopt},
        {"$", std::nullopt},
        {"-", std::nullopt},
        {"+", std::nullopt},
        {"", std::nullopt},
        {"12a", std::nullopt},
        {"1.5", std::nullopt},
        {"0x10", std::nullopt},
        {"--1", std::nullopt},
        {"$G", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseNumberToken(c.token), c.value) << c.token;
}

TEST_F(ConsoleInput, ReadNumberEditsTheLineAndSkipsBlankLines) {
    struct Case {
        std::vector<BiosKey> keys;
        std::int32_t value;
    };
    auto keys = [](const std::string& text) {
        std::vector<BiosKey> out;
        for (char c : text)
            out.push_back(Typed(c));
        return out;
    };
    auto join = [](std::vector<std::vector<BiosKey>> parts) {
        std::vector<BiosKey> out;
        for (auto& p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    // Backspace drops the last character, so "12", Backspace, "3" reads as 13; Esc drops the whole
    // line. The third case is exactly 15 keys long, as many as the keyboard holds. Its blank lines
    // are skipped, and the text after 42 is ignored.
    const Case cases[] = {
        {join({keys("12"), {kBackspace}, keys("3"), {kEnter}}), 13},
        {join({keys("99"), {kEsc}, keys("7"), {kEnter}}), 7},
        {join({{kEnter}, keys("   "), {kEnter}, keys("  42 rest"), {kEnter}}), 42},
        {join({keys("4"), {kUp, kF10}, keys("5"), {kEnter}}), 45},  // extended keys insert nothing
        {join({{kBackspace}, keys("8"), {kEnter}}), 8},
    };
    for (const Case& c : cases) {
        // Keeps keys left over from a failed case out of the next one.
        pc::machine.keyboard.Clear();
        for (BiosKey key : c.keys)
            Press(key);
        EXPECT_EQ(ReadNumber(), c.value);
    }
}

TEST_F(ConsoleInput, ReadNumberEchoesAndKeepsAtMost126Characters) {
    Type("1");
    Press(kEnter);
    ReadNumber();
    EXPECT_EQ(pc::machine.video.cells[0].character, '1');
    EXPECT_EQ(pc::machine.video.cursorRow, 1);

    // The keyboard holds 15 keys, so feed a long line in portions through the clock.
    headless::Script script;
    // One key per millisecond. The line is full after 126 ones, so the last four vanish, and the
    // Backspace at 200 removes the 126th one, not a dropped one.
    for (int i = 0; i < 130; ++i)
        script.events.push_back({static_cast<std::uint64_t>(i), {}, Typed('1'), {}});
    script.events.push_back({200, {}, kBackspace, {}});
    script.events.push_back({201, {}, Typed('2'), {}});
    script.events.push_back({202, {}, kEnter, {}});
    // The screen and cursor carry over this second start, so the entry begins on row 1, under the
    // first number. Its 126 characters fill that row and 46 columns of the next.
    headless::Start({}, script);
    // 126 ones, the last replaced by a two: far outside the range, so the entry is refused.
    const ProgramEnd end = EndOf([] { ReadNumber(); });
    EXPECT_EQ(end.code, 106);
    EXPECT_EQ(end.stdoutText, "Runtime error 106 at 0000:0000.\r\n");
    // The entry wraps onto a second line; the report follows it on the console too.
    const std::string entry = ConsoleRow(1).text + ConsoleRow(2).text;
    EXPECT_EQ(entry, std::string(125, '1') + "2");
    EXPECT_EQ(ConsoleRow(3).text, "Runtime error 106 at 0000:0000.");
    EXPECT_EQ(pc::machine.video.cursorRow, 4);
}

// Three keys give five reads: 0 and 72 for the up arrow, 'a', then 0 and 68 for F10. An extended
// key's second half is held outside the keyboard's queue.
TEST_F(ConsoleInput, NextKeyHoldsTheScanCodeOfAnExtendedKey) {
    Press(kUp);
    Press(Typed('a'));
    Press(kF10);
    EXPECT_EQ(NextKey(), 0);
    EXPECT_TRUE(KeyWaiting());
    EXPECT_EQ(NextKey(), 'H');  // the up arrow's scan code, 72
    EXPECT_EQ(NextKey(), 'a');
    EXPECT_EQ(NextKey(), 0);
    // Only the held scan code is waiting now; the BIOS read neither sees nor clears it.
    EXPECT_TRUE(KeyWaiting());
    Press(Typed('z'));
    EXPECT_EQ(BiosReadKey(), Typed('z'));
    EXPECT_EQ(NextKey(), 'D');  // F10's scan code, 68
    EXPECT_FALSE(KeyWaiting());
}

TEST_F(ConsoleInput, TheKeyboardHoldsFifteenKeysInOrder) {
    // Pushes directly, since Press would fail the test at the sixteenth key. The first 15 stay,
    // 'a' to 'o'; later ones are dropped and do not push out older ones.
    for (int i = 0; i < 20; ++i)
        pc::machine.keyboard.Push(BiosKey{static_cast<std::uint8_t>('a' + i), 0});
    std::string got;
    while (auto key = pc::machine.keyboard.Pop())
        got += static_cast<char>(key->character);
    EXPECT_EQ(got, "abcdefghijklmno");
}

// The break goes ahead of the 'x' already waiting: NextKey ends the program instead of returning
// it, and the queue is emptied.
TEST_F(ConsoleInput, CtrlBreakEndsTheProgramAtTheNextKeyRead) {
    Press(Typed('x'));
    pc::machine.keyboard.RaiseBreak();
    SetConsoleForeground(14);
    SetConsoleBackground(4);
    const ProgramEnd end = EndOf([] { NextKey(); });
    EXPECT_EQ(end.code, 255);
    EXPECT_EQ(end.stdoutText, "^C\r\n");
    EXPECT_TRUE(pc::machine.keyboard.Empty());
    // On the console as well, at the cursor in the colours then set.
    EXPECT_EQ(ConsoleRow(0).text, "^C");
    // Background 4 in the high four bits and foreground 14 (E) in the low four.
    EXPECT_EQ(ConsoleRow(0).attribute, 0x4E);
}

TEST_F(ConsoleInput, WaitsTakeTheirArgumentAsUnsigned16Bits) {
    const std::uint64_t start = headless::Now();
    const std::int16_t negative = -1;
    WaitMilliseconds(static_cast<std::uint16_t>(negative));
    EXPECT_EQ(headless::Now() - start, 65535u);
    // Zero means no wait at all, not a full round of 65536.
    WaitMilliseconds(0);
    EXPECT_EQ(headless::Now() - start, 65535u);
}

TEST_F(ConsoleInput, WritesWrapAndScroll) {
    const std::string line(85, 'w');
    for (int i = 0; i < 50; ++i)
        WriteTextLine(line);
    // 50 lines of 85 characters take 100 rows: only the last 25 lines are left, with the
    // cursor on the emptied bottom row.
    EXPECT_EQ(pc::machine.video.cursorRow, 49);
    // Row 48 holds the last line's overflow: 85 characters are 80 on one row and 5 on the next, so
    // column 5 must be blank.
    EXPECT_EQ(pc::machine.video.cells[48 * 80].character, 'w');
    EXPECT_EQ(pc::machine.video.cells[48 * 80 + 5].character, ' ');
    EXPECT_EQ(pc::machine.video.cells[49 * 80].character, ' ');
    MoveCursor(81, 1);  // off the screen: ignored
    // The row is unchanged too, so the call was dropped whole and not just cut back to the last
    // column.
    EXPECT_EQ(pc::machine.video.cursorRow, 49);
}

}  // namespace
