// The lines of a recording's text form, one at a time (docs/recording-format.md): each command has
// one parse and one format here, and the reader and the writer use nothing else. What a line may
// say given the lines before it (once only, before the entries, in order) is the reader's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "keyentry/key_entry.h"
#include "recording/recording.h"

namespace recording {

// One line, without its line ending. The fields of its kind are set; the others keep their
// defaults, so that two lines compare equal when they say the same.
struct Line {
    enum class Kind : std::uint8_t { Comment, Recording, Cpu, Clock, Seat, Enter, Cut };
    Kind kind = Kind::Comment;
    std::string text;           // Comment: the whole line, its first word starting with #
    int version = 0;            // Recording
    std::int16_t cpuClass = 0;  // Cpu: -1 to 4
    std::uint32_t clock = 0;    // Clock: hundredths since midnight
    Seat seat;                  // Seat
    RecordedEntry entry;        // Enter
    bool operator==(const Line&) const = default;
};

// The kind a line's first word names, when it is one of the recording's commands (not a comment).
std::optional<Line::Kind> CommandNamed(std::string_view word);

// Words are separated by spaces or tabs. Nothing for a blank line, a key script's command or a
// malformed command, with `why` saying which (empty for the first two).
std::optional<Line> ParseLine(std::string_view text, std::string& why);
// Without the line feed; words separated by one space.
std::string FormatLine(const Line& line);

// A key as an `enter` line has it: `break`, or the BIOS key word in four hexadecimal digits (scan
// code, then character). ParseKey sets the key or Ctrl-Break of `entry` and nothing else; false
// when `text` is neither.
bool ParseKey(std::string_view text, key_entry::Entry& entry);
std::string FormatKey(const key_entry::Entry& entry);

}  // namespace recording
