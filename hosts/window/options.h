// The windowed game's command line. The game itself takes no arguments; these are aids for
// tests and tools, none of which changes what the program does.
#pragma once

#include <string>

#include "seats/seat_options.h"

namespace window {

struct Options {
    std::string tonesLog;   // --tones-log FILE: one line per speaker change, as the headless runner
    std::string finalShot;  // --final-shot FILE: the last picture shown, as a PNG, at exit
    std::string record;     // --record FILE: every key that enters the buffer, as it enters
    std::string replay;     // --replay FILE: a recording played in place of the keyboard
    seats::SeatOptions seats;  // --bot, --bot-seed, --pad: who drives which cycle
    bool help = false;         // --help: the usage on standard output, nothing else
    bool version = false;      // --version: the version on standard output, nothing else
};

// Reads argv into `options`; on a bad command line returns false with the reason in `error`.
bool ParseOptions(int argc, const char* const* argv, Options& options, std::string& error);

// The usage message, one line per option.
std::string Usage();

// --help or --version: writes the usage or the version to standard output; the exit code.
int AnswerHelpOrVersion(const Options& options);

}  // namespace window
