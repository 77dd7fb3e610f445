#include "hosts/window/options.h"

namespace window {
namespace {

// Options that take a file name; a new one is a row here.
struct FileOption {
    const char* name;
    std::string Options::*field;
    const char* help;
};

constexpr FileOption kFileOptions[] = {
    {"--tones-log", &Options::tonesLog,
     "write each speaker change to FILE (\"MS on HZ\", \"MS off\")"},
    {"--final-shot", &Options::finalShot, "write the last picture shown to FILE (PNG) at exit"},
    {"--record", &Options::record, "record the session's keys to FILE as they enter"},
    {"--replay", &Options::replay, "play the recording FILE back in real time (Esc stops it)"},
};

}  // namespace

bool ParseOptions(int argc, const char* const* argv, Options& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--bot" || arg == "--bot-seed" || arg == "--pad") {
            if (i + 1 >= argc) {
                error = "missing value for " + arg;
                return false;
            }
            if (seats::TakeSeatOption(arg, argv[++i], options.seats, error) != seats::Taken::Yes)
                return false;
            continue;
        }
        const FileOption* found = nullptr;
        for (const FileOption& option : kFileOptions)
            if (arg == option.name) found = &option;
        if (found == nullptr) {
            error = "unknown option " + arg;
            return false;
        }
        if (i + 1 >= argc || std::string(argv[i + 1]).empty()) {
            error = arg + " needs a file name";
            return false;
        }
        options.*(found->field) = argv[++i];
    }
    return true;
}

std::string Usage() {
    std::string usage = "usage: brimvolt";
    for (const FileOption& option : kFileOptions)
        usage += std::string(" [") + option.name + " FILE]";
    usage += std::string("\n               ") + seats::kSeatUsage + "\n";
    for (const FileOption& option : kFileOptions)
        usage += std::string("  ") + option.name + " FILE  " + option.help + "\n";
    usage +=
        "  --bot N[:LEVEL]  a computer player drives cycle N (LEVEL easy, normal or hard;\n"
        "                   random is the yardstick that turns at random)\n"
        "  --bot-seed S     the computer players' seed (the same seed, the same game)\n"
        "  --pad N=M        gamepad M (counted from 1 as they are plugged in) drives cycle N\n";
    return usage;
}

}  // namespace window
