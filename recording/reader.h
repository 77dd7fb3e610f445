// Reads the text form of a recording. The lines it does not know are the key script's, left for
// the script's own parser.
#pragma once

#include <string>
#include <string_view>

#include "recording/recording.h"

namespace recording {

struct ReadError {
    int line = 0;
    std::string message;
};

// A key as an `enter` line has it: `break`, or the BIOS key word in four hexadecimal digits (scan
// code, then character). Sets the key or Ctrl-Break of `entry`; false when `text` is neither.
bool ReadKey(std::string_view text, key_entry::Entry& entry);

// Reads the recording's own lines from `text` into `out`, checking all of them before anything is
// played. `scriptLines` receives `text` with those lines blanked, so that the script's parser
// reports the same line numbers. False, with `error` filled, for a damaged recording.
bool Read(std::string_view text, Recording& out, std::string& scriptLines, ReadError& error);

// A recording alone, as a host without the key script plays it (the window): its `recording`
// line is required and a script command is refused with its line number.
bool ReadRecordingOnly(std::string_view text, Recording& out, ReadError& error);

}  // namespace recording
