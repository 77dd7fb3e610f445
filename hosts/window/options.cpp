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
    usage += "\n";
    for (const FileOption& option : kFileOptions)
        usage += std::string("  ") + option.name + " FILE  " + option.help + "\n";
    return usage;
}

}  // namespace window
