#include "hosts/window/options.h"

#include <iterator>
#include <vector>

#include "hosts/common/usage.h"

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

// The rest of the usage, a row an option.
constexpr desktop::UsageLine kUsageLines[] = {
    {"--bot N[:LEVEL]", "a computer player drives cycle N (LEVEL easy, normal or hard;"},
    {"", "random is the yardstick that turns at random)"},
    {"--bot-seed S", "the computer players' seed (the same seed, the same game)"},
    {"--pad N=M", "gamepad M (counted from 1 as they are plugged in) drives cycle N"},
    {"--help", "print this help and exit"},
    {"--version", "print the version and exit"},
};

}  // namespace

bool ParseOptions(int argc, const char* const* argv, Options& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "--version") {
            (arg == "--help" ? options.help : options.version) = true;
            return true;
        }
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
    std::vector<std::string> fileOptions;
    for (const FileOption& option : kFileOptions)
        fileOptions.push_back(option.name + std::string(" FILE"));
    std::vector<desktop::UsageLine> lines;
    for (std::size_t i = 0; i < fileOptions.size(); ++i)
        lines.push_back({fileOptions[i].c_str(), kFileOptions[i].help});
    lines.insert(lines.end(), std::begin(kUsageLines), std::end(kUsageLines));
    return desktop::UsageText("brimvolt [OPTION]...", lines);
}

int AnswerHelpOrVersion(const Options& options) {
    return desktop::PrintToStdout(options.help ? Usage() : desktop::VersionText("brimvolt"),
                                  "brimvolt");
}

}  // namespace window
