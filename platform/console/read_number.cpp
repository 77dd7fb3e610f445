/*
 * Reads an edited line from the keyboard buffer, cuts out its first token and converts that to a
 * 32-bit number. ReadNumber repeats this for blank lines and ends the program on a malformed
 * token. ReadLine works on the machine's buffer directly, so a scan code held back by NextKey
 * stays untouched.
 */
#include <string>

#include "platform/console/console.h"
#include "platform/console/ctrl_break.h"
#include "platform/console/number_token.h"
#include "platform/devices/machine.h"
#include "platform/host.h"

namespace {

// Once a line is this long, further characters are dropped without echo; Backspace, Esc and Enter
// still work.
constexpr std::size_t kMaxLine = 126;
constexpr int kInvalidNumericFormat = 106;

// Reads one line with echo, as the runtime's console input does: Backspace removes the last
// character, Esc the whole line, Enter ends it; cursor and function keys insert nothing.
std::string ReadLine() {
    std::string line;
    for (;;) {
        HandlePendingBreak();
        if (pc::machine.keyboard.Empty()) {
            // Goes back to the top after waiting, so a Ctrl-Break that ended the wait is handled
            // before the buffer is read.
            host::WaitForKey(true);
            continue;
        }
        const pc::BiosKey key = *pc::machine.keyboard.Pop();
        const char ch = static_cast<char>(key.character);
        if (key.character == 0) continue;
        if (ch == '\r') {
            WriteText("\r\n");
            return line;
        }
        if (ch == '\b') {
            if (!line.empty()) {
                line.pop_back();
                // The console's backspace just moves the cursor, so a space blanks the cell and a
                // second backspace returns to it.
                WriteText("\b \b");
            }
        } else if (ch == '\x1b') {
            while (!line.empty()) {
                line.pop_back();
                WriteText("\b \b");
            }
        } else if (line.size() < kMaxLine) {
            line.push_back(ch);
            WriteText(std::string_view(&ch, 1));
        }
    }
}

std::string_view FirstToken(std::string_view line) {
    // The unsigned comparison makes bytes above 127 part of a token where plain char is signed.
    // Control characters separate tokens like spaces. The result points into `line`, which must
    // outlive it.
    auto above = [](char c) { return static_cast<unsigned char>(c) > ' '; };
    std::size_t start = 0;
    while (start < line.size() && !above(line[start]))
        ++start;
    std::size_t end = start;
    while (end < line.size() && above(line[end]))
        ++end;
    return line.substr(start, end - start);
}

}  // namespace

std::optional<std::int32_t> ParseNumberToken(std::string_view token) {
    bool negative = false;
    if (!token.empty() && (token[0] == '+' || token[0] == '-')) {
        negative = token[0] == '-';
        token.remove_prefix(1);
    }
    const bool hex = !token.empty() && token[0] == '$';
    if (hex) token.remove_prefix(1);
    if (token.empty()) return std::nullopt;

    // The limit applies to the magnitude: decimal -2147483648 is accepted, while 2147483648
    // without the minus is not.
    const std::uint64_t limit = hex ? 0xFFFFFFFFull : negative ? 0x80000000ull : 0x7FFFFFFFull;
    std::uint64_t value = 0;
    for (char c : token) {
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (hex && c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (hex && c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return std::nullopt;
        }
        value = value * (hex ? 16 : 10) + static_cast<unsigned>(digit);
        // Checked after each digit, so the value stays within 32 bits and the next multiplication
        // cannot overflow 64.
        if (value > limit) return std::nullopt;
    }
    // Hexadecimal values fill all 32 bits and wrap into the signed range.
    std::uint32_t bits = static_cast<std::uint32_t>(value);
    // Unsigned negation avoids signed overflow: 0x80000000 maps to itself, the lowest 32-bit
    // value. "$FFFFFFFF" gives -1 and "-$FFFFFFFF" gives 1.
    if (negative) bits = 0u - bits;
    return static_cast<std::int32_t>(bits);
}

std::int32_t ReadNumber() {
    for (;;) {
        const std::string line = ReadLine();
        const std::string_view token = FirstToken(line);
        if (token.empty()) continue;  // blank lines are skipped
        if (auto value = ParseNumberToken(token)) return *value;
        RuntimeError(kInvalidNumericFormat);
    }
}
