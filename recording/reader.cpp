/*
 * Splits a text that may mix recording lines with key script lines. Read walks it line by line: a
 * recording command is checked against what came before it, parsed by ParseLine and stored, while
 * other lines are copied to scriptLines. Each line accepted adds one line feed there, so both
 * texts number their lines alike. ReadRecordingOnly runs Read and then searches that leftover text
 * for commands, relying on the equal numbering for its errors. Reading ends at the first error.
 */
#include "recording/reader.h"

#include <optional>

#include "recording/lines.h"

namespace recording {

namespace {

// The command a line starts with (its first word), empty for a blank line; the line itself is
// read by ParseLine.
std::string_view FirstWord(std::string_view line) {
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos) return {};
    // With no blank after the word, find_first_of gives npos, and npos - start still exceeds what
    // is left, so substr stops at the end of the line. For "  enter 5" start is 2 and the blank is
    // at 7, which gives 5 characters.
    return line.substr(start, line.find_first_of(" \t", start) - start);
}

}  // namespace

// On failure `out` and `scriptLines` keep what was taken in before the bad line, so they are
// complete only when this returns true.
bool Read(std::string_view text, Recording& out, std::string& scriptLines, ReadError& error) {
    out = Recording{};
    scriptLines.clear();
    int lineNumber = 0;
    bool anyScript = false;  // a script command came before the recording line
    auto fail = [&](std::string message) {
        error = {lineNumber, std::move(message)};
        return false;
    };
    // An editor's UTF-8 byte-order mark is no part of the first line.
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        // A last line without a line feed still counts; `at` then passes text.size() and ends the
        // loop.
        if (end == std::string_view::npos) end = text.size();
        std::string_view raw = text.substr(at, end - at);
        at = end + 1;
        ++lineNumber;
        // Only `line` loses the carriage return; `raw` keeps it, so the script's parser gets its
        // lines unchanged.
        std::string_view line = raw;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::string_view command = FirstWord(line);
        const auto kind = CommandNamed(command);
        // Tested before the kind, so that script commands after the cut are refused too; blank
        // lines and # lines may still follow.
        if (out.cut && !command.empty() && command[0] != '#')
            return fail("nothing comes after the cut line: the recording ends there");
        if (!kind) {
            if (!command.empty() && command[0] != '#') anyScript = true;
            scriptLines.append(raw);
            scriptLines.push_back('\n');
            continue;
        }
        scriptLines.push_back('\n');

        // What the lines above allow, then the line's own form, then what it says.
        using Kind = Line::Kind;
        if (*kind == Kind::Recording) {
            if (out.isRecording) return fail("a second recording line");
            if (anyScript) return fail("the recording line comes before every command");
        } else if (!out.isRecording) {
            // Because the recording line must come first, out.version is already set when the cpu
            // check below reads it.
            return fail(std::string(command) + " belongs in a recording: 'recording " +
                        std::to_string(kVersion) + "' comes first");
        } else if (*kind == Kind::Clock) {
            // A flag of its own is needed, since a startHundredths of 0 is also a valid time,
            // midnight.
            if (out.header.startGiven) return fail("a second clock line");
            if (!out.entries.empty()) return fail("clock comes before the entries");
        } else if (*kind == Kind::Cpu) {
            if (out.version < 2) return fail("cpu belongs to recordings of version 2");
            if (out.header.cpuClass) return fail("a second cpu line");
            if (!out.entries.empty()) return fail("cpu comes before the entries");
        } else if (*kind == Kind::Seat) {
            if (!out.entries.empty()) return fail("seat comes before the entries");
        }
        std::string why;
        const std::optional<Line> read = ParseLine(line, why);
        if (!read) return fail(why);
        switch (read->kind) {
            case Kind::Comment:
                break;
            case Kind::Recording:
                out.isRecording = true;
                out.version = read->version;
                break;
            case Kind::Cut:
                out.cut = true;
                break;
            case Kind::Clock:
                out.header.startHundredths = read->clock;
                out.header.startGiven = true;
                break;
            case Kind::Cpu:
                out.header.cpuClass = read->cpuClass;
                break;
            case Kind::Seat:
                // A repeated seat shows only once the line is parsed, so this check cannot stand
                // with the order checks above.
                for (const Seat& other : out.header.seats)
                    if (other.seat == read->seat.seat)
                        return fail("a second seat line for one cycle");
                out.header.seats.push_back(read->seat);
                break;
            case Kind::Enter:
                if (!out.entries.empty()) {
                    const key_entry::Moment& last = out.entries.back().moment;
                    const key_entry::Moment& moment = read->entry.moment;
                    // Neither count may go back, but equal moments pass: after call 10 at 500 ms,
                    // another entry at 10 and 500 is accepted, while call 11 at 499 ms is refused.
                    if (moment.call < last.call || moment.clockMs < last.clockMs)
                        return fail("this entry's moment comes before the one above it");
                }
                out.entries.push_back(read->entry);
                break;
        }
    }
    return true;
}

bool ReadRecordingOnly(std::string_view text, Recording& out, ReadError& error) {
    std::string rest;
    if (!Read(text, out, rest, error)) return false;
    int lineNumber = 0;
    std::size_t at = 0;
    while (at < rest.size()) {
        std::size_t end = rest.find('\n', at);
        if (end == std::string::npos) end = rest.size();
        const std::string_view command = FirstWord(std::string_view(rest).substr(at, end - at));
        at = end + 1;
        ++lineNumber;
        // Read copied the raw lines, and FirstWord splits at spaces and tabs only, so an empty
        // line ending in CR LF yields "\r" here and must count as blank.
        if (!command.empty() && command[0] != '#' && command != "\r") {
            error = {lineNumber, "'" + std::string(command) +
                                     "' is a key script command; scripts run in brimvolt-headless"};
            return false;
        }
    }
    // Reached only when no script command was found, so a plain script is reported by its first
    // command and a text of blanks or # lines by this message.
    if (!out.isRecording) {
        error = {1, "not a recording: 'recording " + std::to_string(kVersion) + "' comes first"};
        return false;
    }
    return true;
}

}  // namespace recording
