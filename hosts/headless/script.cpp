/*
 * Turns the text of a key script into a list of timed events, in one pass from top to bottom.
 * ParseScript keeps two things from line to line, the time reached and the state of caps, and
 * stamps each event with that time, so the list is in time order and events with no wait between
 * them share a moment. Typed text goes through TypedKey byte by byte; key names go through
 * NamedKey, which hands single characters to TypedKey too. The first mistake ends the pass with
 * its line number, leaving the earlier events in the list, so a caller must not run a script that
 * failed.
 */
#include "hosts/headless/script.h"

#include <charconv>
#include <cstdint>
#include <map>
#include <optional>
#include <sstream>

#include "platform/cp850.h"
#include "platform/devices/pc_keyboard.h"

namespace headless {

namespace {

using pc::BiosKey;
using pc::KeyBlock;

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// A character typed on the US keyboard; bytes with no key of their own come in as the BIOS gives
// characters entered with Alt and the keypad: scan code 0.
BiosKey TypedKey(std::uint8_t character, bool caps) {
    // Shift comes from the stroke and Caps Lock from the script's own state, so a character goes
    // through the same translation as a pressed key. No stroke, or a stroke that gives no key,
    // falls through to scan code 0.
    if (auto stroke = pc::StrokeForCharacter(character)) {
        const unsigned mods = (stroke->shift ? pc::kShift : 0u) | (caps ? pc::kCapsLock : 0u);
        if (auto key = pc::TranslateKey(stroke->scanCode, KeyBlock::Main, mods)) return *key;
    }
    return BiosKey{character, 0};
}

std::optional<std::vector<ScriptEvent>> NamedKey(std::string_view name, bool caps) {
    // The result of TranslateKey is used unchecked, so a name added to the tables below needs a
    // scan code that gives a key in its block.
    auto press = [&](std::uint8_t scan, KeyBlock block, unsigned mods = 0) {
        ScriptEvent e;
        e.key = *pc::TranslateKey(scan, block, mods | (caps ? pc::kCapsLock : 0u));
        return std::vector<ScriptEvent>{e};
    };
    static const std::map<std::string_view, std::uint8_t> kNamed = {
        {"Enter", pc::scan::kEnter},         {"Esc", pc::scan::kEsc},
        {"Backspace", pc::scan::kBackspace}, {"Tab", pc::scan::kTab},
        {"Space", pc::scan::kSpace},
    };
    static const std::map<std::string_view, std::uint8_t> kGrey = {
        {"Up", pc::scan::kUp},         {"Down", pc::scan::kDown},
        {"Left", pc::scan::kLeft},     {"Right", pc::scan::kRight},
        {"Insert", pc::scan::kInsert}, {"Delete", pc::scan::kDelete},
        {"Home", pc::scan::kHome},     {"End", pc::scan::kEnd},
        {"PageUp", pc::scan::kPageUp}, {"PageDown", pc::scan::kPageDown},
    };
    // Pressed with Num Lock set, so these names mean the digits and the period, not the cursor
    // keys that share the keypad.
    static const std::map<std::string_view, std::uint8_t> kKeypad = {
        {"Kp0", 0x52}, {"Kp1", 0x4F}, {"Kp2", 0x50},      {"Kp3", 0x51},
        {"Kp4", 0x4B}, {"Kp5", 0x4C}, {"Kp6", 0x4D},      {"Kp7", 0x47},
        {"Kp8", 0x48}, {"Kp9", 0x49}, {"KpPeriod", 0x53},
    };
    if (auto it = kNamed.find(name); it != kNamed.end()) return press(it->second, KeyBlock::Main);
    if (auto it = kGrey.find(name); it != kGrey.end()) return press(it->second, KeyBlock::Grey);
    if (auto it = kKeypad.find(name); it != kKeypad.end())
        return press(it->second, KeyBlock::Keypad, pc::kNumLock);
    if (name == "CtrlBreak") {
        ScriptEvent e;
        e.kind = ScriptEvent::Kind::Break;
        return std::vector<ScriptEvent>{e};
    }
    // A bare "F" is the letter and skips this. F1 to F10 count up from kF1, so F10 is kF1 + 9; F11
    // and F12 have constants of their own. "F13" fails the range and ends as an unknown name.
    if (name.size() > 1 && name[0] == 'F') {
        int n = 0;
        auto [end, ec] = std::from_chars(name.data() + 1, name.data() + name.size(), n);
        if (ec == std::errc{} && end == name.data() + name.size() && n >= 1 && n <= 12) {
            const std::uint8_t scan = n <= 10   ? static_cast<std::uint8_t>(pc::scan::kF1 + n - 1)
                                      : n == 11 ? pc::scan::kF11
                                                : pc::scan::kF12;
            return press(scan, KeyBlock::Main);
        }
    }
    const std::string bytes = cp850::FromUtf8(name);
    // One character may be several bytes of UTF-8: "é" is two, yet one byte in code page 850. A
    // '?' that came from a longer name marks a character the page lacks, so only a "?" written as
    // such is taken.
    if (bytes.size() == 1 && (name.size() == 1 || bytes[0] != '?')) {
        ScriptEvent e;
        e.key = TypedKey(static_cast<std::uint8_t>(bytes[0]), caps);
        return std::vector<ScriptEvent>{e};
    }
    return std::nullopt;
}

}  // namespace

bool ParseScript(std::string_view text, Script& script, ScriptError& error) {
    std::uint64_t now = 0;
    bool caps = false;
    int lineNumber = 0;
    std::istringstream in{std::string(text)};
    std::string raw;
    auto fail = [&](std::string message) {
        error = {lineNumber, std::move(message)};
        return false;
    };
    auto add = [&](ScriptEvent e) {
        e.timeMs = now;
        script.events.push_back(std::move(e));
    };
    while (std::getline(in, raw)) {
        // Counted before blank lines and remarks are skipped, so the number matches the one an
        // editor shows.
        ++lineNumber;
        std::string_view line = raw;
        // Lines ending in CR LF leave the CR here, and type would otherwise enter it as a key.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::string_view trimmed = Trim(line);
        if (trimmed.empty() || trimmed.front() == '#') continue;
        const std::size_t space = trimmed.find_first_of(" \t");
        const std::string_view command = trimmed.substr(0, space);
        // `type` keeps its text as written, spaces included, after the one separating space.
        std::string_view rest;
        if (space != std::string_view::npos) {
            // Measured in line and not in trimmed, which has lost the blanks at the end. For "
            // type  hi" it is 2 + 4 + 1 = 7, so the text is " hi" with its second space kept.
            const std::size_t at = line.find(command) + command.size() + 1;
            rest = at <= line.size() ? line.substr(at) : std::string_view{};
        }
        const std::string_view args = Trim(rest);

        if (command == "type") {
            // Blanks alone after type count as no text: trimming leaves the bare command, and rest
            // stays empty.
            if (rest.empty()) return fail("type needs text");
            for (char byte : cp850::FromUtf8(rest)) {
                ScriptEvent e;
                e.key = TypedKey(static_cast<std::uint8_t>(byte), caps);
                add(e);
            }
        } else if (command == "key") {
            if (args.empty()) return fail("key needs at least one key name");
            std::istringstream names{std::string(args)};
            std::string name;
            while (names >> name) {
                auto events = NamedKey(name, caps);
                if (!events) return fail("unknown key name '" + name + "'");
                for (auto& e : *events)
                    add(e);
            }
        } else if (command == "caps") {
            if (args == "on")
                caps = true;
            else if (args == "off")
                caps = false;
            else
                return fail("caps takes on or off");
        } else if (command == "wait") {
            std::uint64_t ms = 0;
            auto [end, ec] = std::from_chars(args.data(), args.data() + args.size(), ms);
            if (args.empty() || ec != std::errc{} || end != args.data() + args.size())
                return fail("wait takes a whole number of milliseconds");
            // Compared before adding, because an unsigned sum would wrap round to an early time.
            // With now at 10 below the maximum, a wait of 10 passes and 11 is refused.
            if (ms > UINT64_MAX - now) return fail("the script's waits add up to too long a time");
            now += ms;
        } else if (command == "shot") {
            // With no slash, backslash or leading dot the name cannot lead out of the shots'
            // folder.
            if (args.empty() || args.find_first_of("/\\ \t") != std::string_view::npos ||
                args.front() == '.')
                return fail("shot takes a plain file name");
            ScriptEvent e;
            e.kind = ScriptEvent::Kind::Shot;
            e.shotName = std::string(args);
            add(e);
        } else if (command == "say" || command == "free" || command == "owner" ||
                   command == "bot") {
            // In a room: a chat line, or the owner's freeing a cycle, handing the room over, or
            // seating or removing a computer player.
            if (args.empty())
                return fail(std::string(command) + " needs " +
                            (command == "say"    ? "text"
                             : command == "free" ? "a cycle"
                             : command == "bot"  ? "a cycle and a level, or off"
                                                 : "a name"));
            ScriptEvent e;
            e.kind = ScriptEvent::Kind::Room;
            // A chat line keeps its text as written; the others go whole behind a slash, so "bot 2
            // off" becomes "/bot 2 off". main checks the line later, which is why the event
            // carries its line number.
            e.roomLine = command == "say" ? std::string(rest) : "/" + std::string(trimmed);
            e.line = lineNumber;
            add(e);
        } else {
            return fail("unknown command '" + std::string(command) + "'");
        }
    }
    return true;
}

}  // namespace headless
