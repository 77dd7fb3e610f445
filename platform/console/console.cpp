/*
 * Emulates a text console on the machine's video memory and keyboard buffer, leaving waits, sound,
 * the clock and process exit to the host. Text goes through PutByte, which stores a character and
 * the current attribute at the cursor and scrolls through LineFeed. In graphics mode screen
 * writes, clears and cursor moves do nothing. A pending break is acted on when text is written or
 * NextKey is called, and ends the program.
 */
#include "platform/console/console.h"

#include "platform/console/ctrl_break.h"

#include <optional>
#include <span>
#include <string>
#include <type_traits>

#include "platform/devices/machine.h"
#include "platform/host.h"
#include "platform/saved_state.h"

namespace {

// The console's own state beside the video memory.
struct ConsoleState {
    std::uint8_t startAttribute = 0x07;  // the colours under the cursor when the program started
    std::uint8_t attribute = 0x07;       // background in the high nibble, foreground in the low
    // Second half of a key whose character is 0: NextKey stores it here and returns it on the
    // following call.
    std::optional<std::uint8_t> heldScanCode;
    std::uint32_t randomSeed = 0;
};

ConsoleState console;
// ConsoleStateBytes exposes the object as raw bytes, which can only be copied out and back if this
// holds.
static_assert(std::is_trivially_copyable_v<ConsoleState>);

pc::Video& Video() {
    return pc::machine.video;
}

bool GraphicsShowing() {
    return Video().mode == pc::VideoMode::Graphics;
}

void ClearRows(int from, int to) {
    pc::Video& v = Video();
    for (int i = from * pc::kTextColumns; i < to * pc::kTextColumns; ++i)
        v.cells[static_cast<std::size_t>(i)] = {' ', console.attribute};
}

// Keeps the column; on the bottom row the text scrolls up instead, so at 25 rows, rows 1 to 24
// move to 0 to 23 and row 24 is blanked.
void LineFeed() {
    pc::Video& v = Video();
    if (v.cursorRow + 1 < v.TextRows()) {
        ++v.cursorRow;
        return;
    }
    const auto rowCells = static_cast<std::ptrdiff_t>(pc::kTextColumns);
    std::copy(v.cells.begin() + rowCells, v.cells.begin() + rowCells * v.TextRows(),
              v.cells.begin());
    ClearRows(v.TextRows() - 1, v.TextRows());
}

void PutByte(char byte) {
    pc::Video& v = Video();
    switch (byte) {
        case '\r':
            v.cursorColumn = 0;
            return;
        case '\n':
            LineFeed();
            return;
        case '\a':
            return;
        case '\b':
            if (v.cursorColumn > 0) --v.cursorColumn;
            return;
        default:
            break;
    }
    v.cells[static_cast<std::size_t>(v.cursorRow * pc::kTextColumns + v.cursorColumn)] = {
        static_cast<std::uint8_t>(byte), console.attribute};
    // Wraps at once, so filling the last cell of the bottom row already scrolls the screen.
    if (++v.cursorColumn == pc::kTextColumns) {
        v.cursorColumn = 0;
        LineFeed();
    }
}

}  // namespace

void HandlePendingBreak() {
    if (!pc::machine.keyboard.BreakPending()) return;
    pc::machine.keyboard.Clear();
    pc::machine.keyboard.ClearBreak();
    WriteStopReport("^C\r\n");
    host::Exit(255);
}

void SetConsoleMode(int mode) {
    pc::Video& v = Video();
    v.mode = (mode & kConsoleFont8x8) ? pc::VideoMode::Text80x50 : pc::VideoMode::Text80x25;
    // Mode and attribute are set before the clear: ClearConsole does nothing in graphics mode, and
    // it paints with the current attribute.
    console.attribute = console.startAttribute;
    ClearConsole();
}

void ClearConsole() {
    if (GraphicsShowing()) return;
    ClearRows(0, Video().TextRows());
    Video().cursorColumn = 0;
    Video().cursorRow = 0;
}

void SetConsoleForeground(int colour) {
    console.attribute = static_cast<std::uint8_t>((console.attribute & 0xF0) | (colour & 0x0F));
}

void SetConsoleBackground(int colour) {
    // Only three bits are kept, so bit 7 of the attribute stays clear: colour 9 becomes 1.
    console.attribute = static_cast<std::uint8_t>((console.attribute & 0x0F) | ((colour & 7) << 4));
}

void MoveCursor(int column, int row) {
    if (GraphicsShowing()) return;
    if (column < 1 || row < 1 || column > pc::kTextColumns || row > Video().TextRows()) return;
    Video().cursorColumn = column - 1;
    Video().cursorRow = row - 1;
}

void WriteText(std::string_view text) {
    HandlePendingBreak();
    if (GraphicsShowing()) return;
    for (char byte : text)
        PutByte(byte);
}

void WriteTextLine(std::string_view text) {
    WriteText(text);
    WriteText("\r\n");
}

void WriteNumber(std::int32_t n) {
    WriteText(std::to_string(n));
}

bool KeyWaiting() {
    host::PollKeyboard();
    // A held scan code counts as a waiting key, since NextKey would return it without blocking.
    return console.heldScanCode.has_value() || !pc::machine.keyboard.Empty();
}

void WaitUntilKeyWaiting() {
    while (!KeyWaiting())
        host::WaitForKey(false);
}

char NextKey() {
    HandlePendingBreak();
    if (console.heldScanCode) {
        const char scan = static_cast<char>(*console.heldScanCode);
        console.heldScanCode.reset();
        return scan;
    }
    for (;;) {
        if (auto key = pc::machine.keyboard.Pop()) {
            if (key->character == 0) console.heldScanCode = key->scanCode;
            return static_cast<char>(key->character);
        }
        host::WaitForKey(true);
        HandlePendingBreak();
    }
}

// Unlike NextKey, does not act on a pending break.
pc::BiosKey BiosReadKey() {
    for (;;) {
        if (auto key = pc::machine.keyboard.Pop()) return *key;
        host::WaitForKey(false);
    }
}

void WaitMilliseconds(std::uint16_t ms) {
    if (ms == 0) return;
    host::WaitMilliseconds(ms);
}

void ToneOn(int hz) {
    if (hz <= 18) return;  // below what the timer can divide down to
    host::Speaker(hz);
}

void ToneOff() {
    host::Speaker(0);
}

void SeedRandomFromClock() {
    console.randomSeed = host::TimeOfDayHundredths();
}

int RandomBelow(int n) {
    // Wraps modulo 2^32, and advances even when `n` is not positive.
    console.randomSeed = console.randomSeed * 134775813u + 1u;
    if (n <= 0) return 0;
    // Scales the seed as a fraction of 2^32, so the result stays below `n`: seed 0x80000000 with
    // `n` 6 gives 3.
    return static_cast<int>(
        (static_cast<std::uint64_t>(console.randomSeed) * static_cast<std::uint64_t>(n)) >> 32);
}

char UpperCaseChar(char ch) {
    return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 32) : ch;
}

void EndProgram(int code) {
    host::Exit(code);
}

void RuntimeError(int code) {
    std::string report = "Runtime error ";
    const std::string digits = std::to_string(code);
    // Pads to three digits, 5 becoming 005; the size test keeps the unsigned subtraction from
    // wrapping on longer codes.
    report += std::string(digits.size() < 3 ? 3 - digits.size() : 0, '0') + digits;
    report += " at 0000:0000.\r\n";
    WriteStopReport(report);
    host::Exit(code);
}

void WriteStopReport(std::string_view report) {
    host::WriteStdout(report);
    if (GraphicsShowing()) return;
    // Not WriteText, which would first handle a pending break and exit with 255 instead of the
    // caller's code.
    for (char byte : report)
        PutByte(byte);
}

// A view of the live state, not a copy: writing through it changes the colours, held scan code and
// random seed.
std::span<std::byte> ConsoleStateBytes() {
    return std::as_writable_bytes(std::span(&console, 1));
}
