/*
 * Turns one line of a recording's text form into a Line and back again. ParseLine splits the text
 * into words, finds the row of kRows whose word comes first and hands all the words to that row's
 * `read`; FormatLine finds the row by the line's kind and lets its `write` add the arguments. A
 * comment line has no row, so both functions deal with it before they search the table. Nothing is
 * kept between calls, and a refused line comes back as nothing, so fields that a reader had
 * already set are dropped with it.
 */
#include "recording/lines.h"

#include <charconv>
#include <vector>

namespace recording {

namespace {

using Words = std::vector<std::string_view>;

// The words are views into `line`, so they last only as long as its text. No word is ever empty,
// which lets ParseLine look at the first character of the first word without a check.
Words Split(std::string_view line) {
    Words words;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
            ++at;
        const std::size_t start = at;
        while (at < line.size() && line[at] != ' ' && line[at] != '\t')
            ++at;
        // Blanks at the end of the line leave `start` at the end too; without this test they would
        // add an empty word and upset the readers' word counts.
        if (at > start) words.push_back(line.substr(start, at - start));
    }
    return words;
}

// Accepts digits only, over the whole text. Signs are refused up front because from_chars would
// take a minus for a signed type. "12x" fails because parsing stops before the end, and a value
// too large for T fails through `ec`.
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

struct OriginName {
    key_entry::Origin origin;
    std::string_view name;
};
constexpr OriginName kOrigins[] = {
    {key_entry::Origin::Keyboard, "keyboard"},
    {key_entry::Origin::Pad, "pad"},
    {key_entry::Origin::Bot, "bot"},
    {key_entry::Origin::Script, "script"},
};

// ORIGIN or ORIGIN:SEAT, the seat 1 to 4.
bool ParseOrigin(std::string_view text, key_entry::Entry& entry) {
    const std::size_t colon = text.find(':');
    const std::string_view name = text.substr(0, colon);
    const OriginName* found = nullptr;
    for (const OriginName& row : kOrigins)
        if (row.name == name) found = &row;
    if (found == nullptr) return false;
    entry.origin = found->origin;
    entry.seat = 0;
    // Without a colon the seat stays 0, meaning none: "pad" gives seat 0 and "pad:2" seat 2, while
    // "pad:" and "pad:0" are refused.
    if (colon == std::string_view::npos) return true;
    const auto seat = Number<int>(text.substr(colon + 1));
    if (!seat || *seat < 1 || *seat > 4) return false;
    entry.seat = *seat;
    return true;
}

std::string FormatOrigin(const key_entry::Entry& entry) {
    std::string text = "keyboard";
    for (const OriginName& row : kOrigins)
        if (row.origin == entry.origin) text = row.name;
    // Seat 0 is left out, since ParseOrigin refuses ":0".
    if (entry.seat != 0) text += ":" + std::to_string(entry.seat);
    return text;
}

// Each command's words after its own: `read` fills `line` from all of them (the command's own
// first) or says why not; `write` appends the rest of the line to the command's word.
struct Row {
    Line::Kind kind;
    std::string_view word;
    bool (*read)(const Words& words, Line& line, std::string& why);
    void (*write)(const Line& line, std::string& text);
};

bool ReadRecording(const Words& w, Line& line, std::string& why) {
    // The word count is tested before w[1] is touched, so a missing or extra word ends in the same
    // message as a bad number.
    const auto version = w.size() == 2 ? Number<int>(w[1]) : std::nullopt;
    if (!version) {
        why = "recording takes a version number";
        return false;
    }
    if (*version < kOldestVersion || *version > kVersion) {
        why = "recording version " + std::string(w[1]) +
              " is not known; this program reads versions " + std::to_string(kOldestVersion) +
              " to " + std::to_string(kVersion);
        return false;
    }
    line.version = *version;
    return true;
}

bool ReadCpu(const Words& w, Line& line, std::string& why) {
    // Number refuses every sign, so -1 is matched as text. "-1" and "4" pass; "-2" and "5" do not.
    const bool negative = w.size() == 2 && w[1] == "-1";
    const auto cpu = w.size() == 2 && !negative ? Number<int>(w[1]) : std::nullopt;
    if (!negative && (!cpu || *cpu > 4)) {
        why = "cpu takes a processor class, -1 to 4";
        return false;
    }
    line.cpuClass = static_cast<std::int16_t>(negative ? -1 : *cpu);
    return true;
}

bool ReadClock(const Words& w, Line& line, std::string& why) {
    if (w.size() != 2 || !ParseTimeOfDay(w[1], line.clock)) {
        why = "clock takes HH:MM:SS or HH:MM:SS.hh";
        return false;
    }
    return true;
}

bool ReadSeat(const Words& w, Line& line, std::string& why) {
    const auto number = w.size() == 4 ? Number<int>(w[1]) : std::nullopt;
    // With any count but four, `number` is empty and the test stops there, before w[2] and w[3]
    // are read.
    if (!number || *number < 1 || *number > 4 || (w[2] != "bot" && w[2] != "pad") ||
        !PlainWord(w[3])) {
        why = "seat takes a cycle 1 to 4, bot or pad, and its level or number";
        return false;
    }
    line.seat = {*number, w[2] == "bot" ? Seat::Kind::Bot : Seat::Kind::Pad, std::string(w[3])};
    return true;
}

bool ReadEnter(const Words& w, Line& line, std::string& why) {
    const auto call = w.size() == 5 ? Number<std::uint64_t>(w[1]) : std::nullopt;
    const auto clock = w.size() == 5 ? Number<std::uint64_t>(w[2]) : std::nullopt;
    if (!call || !clock) {
        why = "enter takes a call number, a clock, an origin and a key";
        return false;
    }
    // Both limits are exclusive: a value equal to its limit is refused.
    if (*call >= kCallLimit || *clock >= kClockLimitMs) {
        why = "this entry's moment is past any session's: call below " +
              std::to_string(kCallLimit) + ", clock below " + std::to_string(kClockLimitMs) + " ms";
        return false;
    }
    // The moment takes the clock first, while the line gives the call first.
    line.entry.moment = {*clock, *call};
    if (!ParseOrigin(w[3], line.entry.entry)) {
        why = "unknown origin '" + std::string(w[3]) + "'";
        return false;
    }
    if (!ParseKey(w[4], line.entry.entry)) {
        why = "a key is 'break' or four hexadecimal digits, not '" + std::string(w[4]) + "'";
        return false;
    }
    return true;
}

bool ReadCut(const Words& w, Line&, std::string& why) {
    if (w.size() == 1) return true;
    why = "cut takes nothing";
    return false;
}

// Each `write` must put its words in the order its `read` expects, or a written line would not
// read back. The order of the rows themselves does not matter, as they are found by word or by
// kind.
constexpr Row kRows[] = {
    {Line::Kind::Recording, "recording", ReadRecording,
     [](const Line& line, std::string& text) { text += " " + std::to_string(line.version); }},
    {Line::Kind::Cpu, "cpu", ReadCpu,
     [](const Line& line, std::string& text) { text += " " + std::to_string(line.cpuClass); }},
    {Line::Kind::Clock, "clock", ReadClock,
     [](const Line& line, std::string& text) { text += " " + FormatTimeOfDay(line.clock); }},
    {Line::Kind::Seat, "seat", ReadSeat,
     [](const Line& line, std::string& text) {
         text += " " + std::to_string(line.seat.seat) +
                 (line.seat.kind == Seat::Kind::Bot ? " bot " : " pad ") + line.seat.value;
     }},
    {Line::Kind::Enter, "enter", ReadEnter,
     [](const Line& line, std::string& text) {
         const RecordedEntry& e = line.entry;
         text += " " + std::to_string(e.moment.call) + " " + std::to_string(e.moment.clockMs) +
                 " " + FormatOrigin(e.entry) + " " + FormatKey(e.entry);
     }},
    {Line::Kind::Cut, "cut", ReadCut, [](const Line&, std::string&) {}},
};

// The match is exact, case included; nullptr when no row has the word.
const Row* RowNamed(std::string_view word) {
    for (const Row& row : kRows)
        if (row.word == word) return &row;
    return nullptr;
}

}  // namespace

std::optional<Line::Kind> CommandNamed(std::string_view word) {
    const Row* row = RowNamed(word);
    if (row == nullptr) return std::nullopt;
    return row->kind;
}

std::optional<Line> ParseLine(std::string_view text, std::string& why) {
    // Cleared first, so that an empty `why` on a failed parse means a blank line or an unknown
    // command rather than a malformed one.
    why.clear();
    const Words words = Split(text);
    if (words.empty()) return std::nullopt;
    Line line;
    if (words[0][0] == '#') {
        // The text is kept whole, with its leading blanks and inner spacing, and the kind is
        // already Comment by default.
        line.text = std::string(text);
        return line;
    }
    const Row* row = RowNamed(words[0]);
    if (row == nullptr) return std::nullopt;
    line.kind = row->kind;
    if (!row->read(words, line, why)) return std::nullopt;
    return line;
}

std::string FormatLine(const Line& line) {
    if (line.kind == Line::Kind::Comment) return line.text;
    for (const Row& row : kRows) {
        if (row.kind != line.kind) continue;
        std::string text(row.word);
        row.write(line, text);
        return text;
    }
    return {};
}

bool ParseKey(std::string_view text, key_entry::Entry& entry) {
    if (text == "break") {
        entry.ctrlBreak = true;
        return true;
    }
    // Number alone would also take shorter text such as "1E", so the length is fixed here.
    if (text.size() != 4) return false;
    const auto word = Number<std::uint16_t>(text, 16);
    if (!word) return false;
    // The low byte goes first: "1E61" is read as 0x1E61, which gives character 0x61 and scan code
    // 0x1E.
    entry.key = {static_cast<std::uint8_t>(*word & 0xFF), static_cast<std::uint8_t>(*word >> 8)};
    return true;
}

std::string FormatKey(const key_entry::Entry& entry) {
    // Ctrl-Break wins over whatever `key` holds.
    if (entry.ctrlBreak) return "break";
    // By hand rather than by printf, which would be the browser build's only user of it.
    constexpr const char* kHex = "0123456789ABCDEF";
    std::string key;
    // Scan code first, high half of each byte before the low: 0x1E and 0x61 give "1E61". ParseKey
    // also takes small letters, so "1e61" is written back in capitals.
    for (const std::uint8_t byte : {entry.key.scanCode, entry.key.character}) {
        key += kHex[byte >> 4];
        key += kHex[byte & 15];
    }
    return key;
}

}  // namespace recording
