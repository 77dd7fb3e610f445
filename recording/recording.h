// A recording: the session's start and seats, and every entry that entered the keyboard buffer
// with the moment it entered. The text form is described in docs/recording-format.md.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "keyentry/key_entry.h"

namespace recording {

// Version 2 added the processor class (`cpu`); version 1 files are read as before.
inline constexpr int kVersion = 2;
inline constexpr int kOldestVersion = 1;

// The largest recording any host reads or writes. A four-player session with three bots takes a
// few MB; at this size the writer stops, so that every recording it makes can be read back.
inline constexpr std::size_t kSizeLimit = std::size_t{256} << 20;

// The moments a session can reach: the program clock below about 34 years, the host calls below
// 2^53 (a whole number a web page's numbers still hold exactly). A recording naming a moment past
// them is damaged; no host has to count that far.
inline constexpr std::uint64_t kClockLimitMs = std::uint64_t{1} << 40;
inline constexpr std::uint64_t kCallLimit = std::uint64_t{1} << 53;

// Who sat at a cycle besides the keyboard: a computer player and its level, or a pad.
struct Seat {
    enum class Kind : std::uint8_t { Bot, Pad };
    int seat = 0;  // the cycle, 1 to 4
    Kind kind = Kind::Bot;
    std::string value;  // the bot's level or the pad's number, one word of letters and digits
    bool operator==(const Seat&) const = default;
};

struct Header {
    std::uint32_t startHundredths = 0;  // the time of day at program time 0
    bool startGiven = false;            // whether the file names it
    std::vector<Seat> seats;
    // The class the program found the processor to be (CpuClass, -1 to 4), which the menu shows;
    // a replay shows the recorded one. Version 1 files have none.
    std::optional<std::int16_t> cpuClass;
};

struct RecordedEntry {
    key_entry::Moment moment;
    key_entry::Entry entry;
    bool operator==(const RecordedEntry&) const = default;
};

struct Recording {
    bool isRecording = false;  // the file has its `recording` line; a plain script has not
    int version = 0;           // the version that line names
    bool cut = false;  // the file ends in a `cut` line: entries after its last one were lost
    Header header;
    std::vector<RecordedEntry> entries;  // in the order they entered
};

// A time of day as HH:MM:SS or HH:MM:SS.hh, in hundredths since midnight.
bool ParseTimeOfDay(std::string_view text, std::uint32_t& hundredths);
std::string FormatTimeOfDay(std::uint32_t hundredths);

}  // namespace recording
