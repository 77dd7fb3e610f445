// Reads the text form of a recording, each line by recording/lines.h, and checks what the lines
// say together. The lines it does not know are the key script's, left for the script's own parser.
#pragma once

#include <string>
#include <string_view>

#include "recording/recording.h"

namespace recording {

struct ReadError {
    int line = 0;
    std::string message;
};

// Reads the recording's own lines from `text` into `out`, checking all of them before anything is
// played. `scriptLines` receives `text` with those lines blanked, so that the script's parser
// reports the same line numbers. False, with `error` filled, for a damaged recording.
bool Read(std::string_view text, Recording& out, std::string& scriptLines, ReadError& error);

// A recording alone, as a host without the key script plays it (the window): its `recording`
// line is required and a script command is refused with its line number.
bool ReadRecordingOnly(std::string_view text, Recording& out, ReadError& error);

}  // namespace recording
