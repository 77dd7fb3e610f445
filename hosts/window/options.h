// The windowed game's command line. The game itself takes no arguments; these are aids for
// tests and tools, none of which changes what the program does.
#pragma once

#include <cstdint>
#include <string>

#include "seats/seat_options.h"

namespace window {

struct Options {
    std::string tonesLog;   // --tones-log FILE: one line per speaker change, as the headless runner
    std::string finalShot;  // --final-shot FILE: the last picture shown, as a PNG, at exit
    std::string record;     // --record FILE: every key that enters the buffer, as it enters
    std::string replay;     // --replay FILE: a recording played in place of the keyboard
    std::string timingLog;  // --timing-log FILE: in a room, when keys went out and pictures showed
    seats::SeatOptions seats;  // --bot, --bot-seed, --pad: who drives which cycle
    bool help = false;         // --help: the usage on standard output, nothing else
    bool version = false;      // --version: the version on standard output, nothing else

    // Online play: the window is a live replay of a room on a server.
    std::string join;        // --join HOST[:PORT]/ROOM: the room, made if it does not exist
    bool host = false;       // --host: a room with a random code on a server on this machine
    std::uint16_t port = 0;  // --port N: the port of --host's server (0: the default)
    int seat = 0;            // --seat N: cycle N in the room (0: none asked for)
    bool watch = false;      // --watch: a spectator
    std::string name;        // --name NAME: the name the room shows
    std::string token;       // --token TOKEN: the seat whose token it is comes back
    bool Online() const { return host || !join.empty(); }
};

// Reads argv into `options`; on a bad command line returns false with the reason in `error`.
bool ParseOptions(int argc, const char* const* argv, Options& options, std::string& error);

// The usage message, one line per option.
std::string Usage();

// --help or --version: writes the usage or the version to standard output; the exit code.
int AnswerHelpOrVersion(const Options& options);

}  // namespace window
