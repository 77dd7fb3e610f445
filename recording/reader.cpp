/*
 * Turns recording text into a Recording, line by line, and stops at the first line that breaks a
 * rule. Each line is split into words and its first word decides: the recording's own commands are
 * checked and stored, while everything else is copied out for the script parser. The checks depend
 * on what has been stored so far, so the order of lines matters: the recording line, then clock,
 * cpu and seat, then entries, then cut. ReadRecordingOnly runs the same reader and then refuses
 * any script command left over.
 */
#include "recording/reader.h"

#include <charconv>
#include <optional>
#include <vector>

namespace recording {

namespace {

// The words are views into `line`, so they live only as long as its text. Only spaces and tabs
// separate, so a carriage return counts as part of a word.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
            ++at;
        const std::size_t start = at;
        while (at < line.size() && line[at] != ' ' && line[at] != '\t')
            ++at;
        // Trailing blanks leave `start` at the end of the line, which must not add an empty word.
        if (at > start) words.push_back(line.substr(start, at - start));
    }
    return words;
}

// Accepts a number only if it fills the whole text: "12x" is refused, and so is a value too large
// for T, rather than wrapped. Signs are refused up front because from_chars would take a minus for
// a signed T.
template <typename T>
std::optional<T> Number(std::string_view text, int base = 10) {
    T value{};
    if (text.empty() || text[0] == '+' || text[0] == '-') return std::nullopt;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// A bot's level or a pad's number: letters and digits, at most 16.
bool PlainWord(std::string_view word) {
    if (word.empty() || word.size() > 16) return false;
    for (char c : word)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

// These names must stay the ones the writer's OriginName produces, or a recording written here
// could not be read back.
std::optional<key_entry::Origin> OriginNamed(std::string_view name) {
    if (name == "keyboard") return key_entry::Origin::Keyboard;
    if (name == "pad") return key_entry::Origin::Pad;
    if (name == "bot") return key_entry::Origin::Bot;
    if (name == "script") return key_entry::Origin::Script;
    return std::nullopt;
}

// ORIGIN or ORIGIN:SEAT, the seat 1 to 4.
bool ReadOrigin(std::string_view text, key_entry::Entry& entry) {
    // Without a colon, `find` gives npos and `substr` yields the whole text. So "bot" leaves seat
    // 0, "bot:3" gives seat 3, and "bot:" fails because its seat is empty.
    const std::size_t colon = text.find(':');
    const auto origin = OriginNamed(text.substr(0, colon));
    if (!origin) return false;
    entry.origin = *origin;
    entry.seat = 0;
    if (colon == std::string_view::npos) return true;
    const auto seat = Number<int>(text.substr(colon + 1));
    if (!seat || *seat < 1 || *seat > 4) return false;
    entry.seat = *seat;
    return true;
}

}  // namespace

// Each form sets only its own field and leaves the other as it was, so the caller passes a fresh
// entry.
bool ReadKey(std::string_view text, key_entry::Entry& entry) {
    if (text == "break") {
        entry.ctrlBreak = true;
        return true;
    }
    // The exact length refuses short forms such as "1E6"; "0x1E" has four characters but fails in
    // Number, which stops at the x.
    if (text.size() != 4) return false;
    const auto word = Number<std::uint16_t>(text, 16);
    if (!word) return false;
    // The word has the scan code in its high byte: 1E61 is split into 0x61, the character, and
    // 0x1E, the scan code.
    entry.key = {static_cast<std::uint8_t>(*word & 0xFF), static_cast<std::uint8_t>(*word >> 8)};
    return true;
}

bool Read(std::string_view text, Recording& out, std::string& scriptLines, ReadError& error) {
    // Both outputs start empty, so nothing from an earlier read survives. After a failure they
    // hold what was read up to the bad line and should not be used.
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
        if (end == std::string_view::npos) end = text.size();
        std::string_view raw = text.substr(at, end - at);
        // Without a final newline this lands one past the end, which still ends the loop.
        at = end + 1;
        ++lineNumber;
        std::string_view line = raw;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const auto words = Words(line);
        const std::string_view command = words.empty() ? std::string_view{} : words[0];
        const bool ours = command == "recording" || command == "clock" || command == "seat" ||
                          command == "enter" || command == "cpu" || command == "cut";
        // Tested before the split into own and script lines, so that after a cut even a script
        // command or a second cut is refused. Blank lines and # comments may still follow.
        if (out.cut && !command.empty() && command[0] != '#')
            return fail("nothing comes after the cut line: the recording ends there");
        if (!ours) {
            if (!command.empty() && command[0] != '#') anyScript = true;
            // The raw line is passed on, carriage return included; only the recording's own
            // commands see it stripped.
            scriptLines.append(raw);
            scriptLines.push_back('\n');
            continue;
        }
        // An empty line takes the command's place, which keeps the script's line numbers equal to
        // those of the file.
        scriptLines.push_back('\n');

        if (command == "recording") {
            if (out.isRecording) return fail("a second recording line");
            if (anyScript) return fail("the recording line comes before every command");
            const auto version = words.size() == 2 ? Number<int>(words[1]) : std::nullopt;
            if (!version) return fail("recording takes a version number");
            if (*version < kOldestVersion || *version > kVersion)
                return fail("recording version " + std::string(words[1]) +
                            " is not known; this program reads versions " +
                            std::to_string(kOldestVersion) + " to " + std::to_string(kVersion));
            out.isRecording = true;
            out.version = *version;
            continue;
        }
        if (!out.isRecording)
            return fail(std::string(command) + " belongs in a recording: 'recording " +
                        std::to_string(kVersion) + "' comes first");

        if (command == "cut") {
            if (words.size() != 1) return fail("cut takes nothing");
            out.cut = true;
        } else if (command == "clock") {
            if (out.header.startGiven) return fail("a second clock line");
            if (!out.entries.empty()) return fail("clock comes before the entries");
            if (words.size() != 2 || !ParseTimeOfDay(words[1], out.header.startHundredths))
                return fail("clock takes HH:MM:SS or HH:MM:SS.hh");
            out.header.startGiven = true;
        } else if (command == "cpu") {
            if (out.version < 2) return fail("cpu belongs to recordings of version 2");
            if (out.header.cpuClass) return fail("a second cpu line");
            if (!out.entries.empty()) return fail("cpu comes before the entries");
            // Number refuses every sign, so -1 is matched as text. That also makes 0 the lowest
            // value it can return here, and only the upper bound is left to test.
            const auto negative = words.size() == 2 && words[1] == "-1";
            const auto cpu = words.size() == 2 && !negative ? Number<int>(words[1]) : std::nullopt;
            if (!negative && (!cpu || *cpu > 4))
                return fail("cpu takes a processor class, -1 to 4");
            out.header.cpuClass = static_cast<std::int16_t>(negative ? -1 : *cpu);
        } else if (command == "seat") {
            if (!out.entries.empty()) return fail("seat comes before the entries");
            const auto number = words.size() == 4 ? Number<int>(words[1]) : std::nullopt;
            if (!number || *number < 1 || *number > 4 || (words[2] != "bot" && words[2] != "pad") ||
                !PlainWord(words[3]))
                return fail("seat takes a cycle 1 to 4, bot or pad, and its level or number");
            const Seat seat = {*number, words[2] == "bot" ? Seat::Kind::Bot : Seat::Kind::Pad,
                               std::string(words[3])};
            for (const Seat& other : out.header.seats)
                if (other.seat == seat.seat) return fail("a second seat line for one cycle");
            out.header.seats.push_back(seat);
        } else {  // enter CALL MS ORIGIN KEY
            // A new entry for each line, so that a Ctrl-Break or seat from the line above cannot
            // carry over.
            RecordedEntry recorded;
            const auto call = words.size() == 5 ? Number<std::uint64_t>(words[1]) : std::nullopt;
            const auto clock = words.size() == 5 ? Number<std::uint64_t>(words[2]) : std::nullopt;
            if (!call || !clock)
                return fail("enter takes a call number, a clock, an origin and a key");
            if (*call >= kCallLimit || *clock >= kClockLimitMs)
                return fail("this entry's moment is past any session's: call below " +
                            std::to_string(kCallLimit) + ", clock below " +
                            std::to_string(kClockLimitMs) + " ms");
            // The moment takes the clock first, though the line names the call first.
            recorded.moment = {*clock, *call};
            if (!ReadOrigin(words[3], recorded.entry))
                return fail("unknown origin '" + std::string(words[3]) + "'");
            if (!ReadKey(words[4], recorded.entry))
                return fail("a key is 'break' or four hexadecimal digits, not '" +
                            std::string(words[4]) + "'");
            if (!out.entries.empty()) {
                const key_entry::Moment& last = out.entries.back().moment;
                // Neither the call nor the clock may go back, while equal moments are allowed.
                // After call 6 at 950 ms, call 7 at 900 ms is refused although its call is later.
                // The player relies on this order, since it only ever looks at the next entry.
                if (recorded.moment.call < last.call || recorded.moment.clockMs < last.clockMs)
                    return fail("this entry's moment comes before the one above it");
            }
            out.entries.push_back(recorded);
        }
    }
    // Also reached by a plain script without a recording line; `out.isRecording` tells the two
    // apart.
    return true;
}

bool ReadRecordingOnly(std::string_view text, Recording& out, ReadError& error) {
    std::string rest;
    if (!Read(text, out, rest, error)) return false;
    // `rest` has one line for each line of `text`, so counting its lines gives the file's own
    // numbers.
    int lineNumber = 0;
    std::size_t at = 0;
    while (at < rest.size()) {
        std::size_t end = rest.find('\n', at);
        if (end == std::string::npos) end = rest.size();
        const auto words = Words(std::string_view(rest).substr(at, end - at));
        at = end + 1;
        ++lineNumber;
        // A blank line ending in CR LF comes back from Words as the single word "\r", which is no
        // command.
        if (!words.empty() && words[0][0] != '#' && words[0] != "\r") {
            error = {lineNumber, "'" + std::string(words[0]) +
                                     "' is a key script command; scripts run in brimvolt-headless"};
            return false;
        }
    }
    if (!out.isRecording) {
        error = {1, "not a recording: 'recording " + std::to_string(kVersion) + "' comes first"};
        return false;
    }
    return true;
}

}  // namespace recording
