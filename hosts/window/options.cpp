/*
 * Turns the window's command line into an Options and writes its help text. ParseOptions reads the
 * arguments from left to right and checks each value by itself; once all are in, CheckOnline
 * judges how they go together. One table of file options serves both the parser and Usage, so the
 * two cannot disagree on them. The other options need a branch in the parser and a row in the help
 * by hand. Failures come back as a sentence in `error`, with nothing printed here.
 */
#include "hosts/window/options.h"

#include <cstdlib>
#include <iterator>
#include <vector>

#include "hosts/common/usage.h"
#include "net/protocol.h"

namespace window {
namespace {

// Options that take a file name; a new one is a row here.
struct FileOption {
    const char* name;
    // A pointer to member, so one assignment in ParseOptions serves every row; the field has to be
    // a std::string of Options.
    std::string Options::*field;
    const char* help;
};

constexpr FileOption kFileOptions[] = {
    {"--tones-log", &Options::tonesLog,
     "write each speaker change to FILE (\"MS on HZ\", \"MS off\")"},
    {"--final-shot", &Options::finalShot, "write the last picture shown to FILE (PNG) at exit"},
    {"--record", &Options::record, "record the session's keys to FILE as they enter"},
    {"--replay", &Options::replay, "play the recording FILE back in real time (Esc stops it)"},
    {"--timing-log", &Options::timingLog,
     "in a room, when each key went out and each picture showed (for reports)"},
};

// The rest of the usage after the computer players' (desktop::BotLines), a row an option.
constexpr desktop::UsageLine kUsageLines[] = {
    {"--pad N=M", "gamepad M (counted from 1 as they are plugged in) drives cycle N"},
    {"--join ADDRESS", "play in a room of a server: HOST[:PORT]/ROOM (port 8787 by default) or"},
    {"", "the room's link http://HOST:PORT/ROOM; made if it does not exist, its maker owns"},
    {"", "it and may seat bots (--bot); the lowest free cycle, else watch"},
    {"--host", "start a server here if none answers on its port, make a room with a"},
    {"", "random code and join it; the title shows the address to join"},
    {"--port N", "with --host: the server's port (8787 by default)"},
    {"--seat N", "with --join or --host: ask for cycle N"},
    {"--watch", "with --join: watch, as a spectator"},
    {"--name NAME", "with --join or --host: the name the room shows"},
    {"", "(by default the login name and the seat, or this process's number)"},
    {"--token TOKEN", "with --join: take back the seat whose token this is"},
    {"--help", "print this help and exit"},
    {"--version", "print the version and exit"},
};

// The combinations that cannot be: a sentence, or empty.
std::string CheckOnline(const Options& options) {
    // Tested before Online() splits the cases, so the later checks can count on at most one of the
    // two.
    if (options.host && !options.join.empty()) return "--join and --host cannot go together";
    if (!options.Online()) {
        if (options.seat != 0) return "--seat needs --join or --host";
        if (options.watch) return "--watch needs --join or --host";
        if (!options.name.empty()) return "--name needs --join or --host";
        if (!options.token.empty()) return "--token needs --join";
        if (options.port != 0) return "--port needs --host";
        if (!options.timingLog.empty()) return "--timing-log needs --join or --host";
        // Ends the offline case here: --replay, --bot-seed and --pad are limited only in a room.
        return {};
    }
    if (options.port != 0 && !options.host) return "--port needs --host";
    if (options.seat != 0 && options.watch) return "--seat and --watch cannot go together";
    // The owner answers the prompts, which a spectator cannot.
    if (options.host && options.watch) return "--watch goes with --join: --host's owner plays";
    if (!options.replay.empty()) return "--replay cannot go with --join or --host";
    // A room's bots play on its server; the seed is the server's.
    if (options.seats.seed != 0) return "--bot-seed cannot go with --join or --host";
    if (options.watch && !options.seats.pads.empty()) return "a spectator has no pad";
    // Without --seat the seat is 0, so a pad for cycle 2 is refused (2 != 0): online, --pad needs
    // a --seat that names the same cycle.
    for (const seats::PadSeat& pad : options.seats.pads)
        if (pad.seat != options.seat) return "online, a pad drives the cycle of --seat";
    return {};
}

}  // namespace

// False means `error` says why, and `options` may then be partly filled. An option given twice
// keeps its last value, except those handed to TakeSeatOption, which has its own rules.
bool ParseOptions(int argc, const char* const* argv, Options& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "--version") {
            (arg == "--help" ? options.help : options.version) = true;
            // Leaves before CheckOnline and the remaining arguments: `--seat 2 --help` succeeds,
            // though `--seat 2` alone is refused. A bad argument ahead of --help still fails
            // first.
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
        if (arg == "--host" || arg == "--watch") {
            (arg == "--host" ? options.host : options.watch) = true;
            continue;
        }
        if (arg == "--join" || arg == "--seat" || arg == "--name" || arg == "--port" ||
            arg == "--token") {
            if (i + 1 >= argc) {
                error = "missing value for " + arg;
                return false;
            }
            // Whatever follows is taken as the value, even if it starts with dashes; the ++i keeps
            // the loop from reading it again as an option.
            const std::string value = argv[++i];
            if (arg == "--join") {
                net::Address address;
                if (!net::ParseAddress(value, address, error)) return false;
                // Parsed only to report a bad address early. The text is what is kept, and
                // online::Start parses it again.
                options.join = value;
            } else if (arg == "--token") {
                if (!net::ValidToken(value)) {
                    error = "--token takes a seat's token, 32 hexadecimal digits";
                    return false;
                }
                options.token = value;
            } else if (arg == "--port") {
                char* end = nullptr;
                const unsigned long port = std::strtoul(value.c_str(), &end, 10);
                // strtoul alone is too lenient: it takes a sign and stops quietly at the first odd
                // character, so "80x" is caught by *end. A number too large for it comes back as
                // the largest unsigned long, which the upper bound refuses. Port 0 stays free to
                // mean "not given".
                if (value.empty() || *end != 0 || value[0] == '-' || value[0] == '+' || port == 0 ||
                    port > 65535) {
                    error = "--port takes a port from 1 to 65535, not " + value;
                    return false;
                }
                options.port = static_cast<std::uint16_t>(port);
            } else if (arg == "--seat") {
                // With exactly one character from '1' to '4', the subtraction below gives the
                // number: '3' - '0' is 3. Seat 0 remains "none asked for".
                if (value.size() != 1 || value[0] < '1' || value[0] > '4') {
                    error = "--seat takes a cycle from 1 to 4, not " + value;
                    return false;
                }
                options.seat = value[0] - '0';
            } else {
                if (!net::ValidName(value)) {
                    error = "--name takes 1 to 32 letters, digits, _ and -, not " + value;
                    return false;
                }
                options.name = value;
            }
            continue;
        }
        const FileOption* found = nullptr;
        for (const FileOption& option : kFileOptions)
            if (arg == option.name) found = &option;
        if (found == nullptr) {
            error = "unknown option " + arg;
            return false;
        }
        // An empty name is refused because an empty field means the option was not given.
        if (i + 1 >= argc || std::string(argv[i + 1]).empty()) {
            error = arg + " needs a file name";
            return false;
        }
        options.*(found->field) = argv[++i];
    }
    // Only after the loop, so the order of the options does not matter: `--seat 2 --host` is as
    // good as `--host --seat 2`.
    error = CheckOnline(options);
    return error.empty();
}

std::string Usage() {
    // Owns the joined texts such as "--record FILE" that the rows take by c_str(). It is filled
    // completely before the first c_str(), since a growing vector may move its strings, and it has
    // to live until UsageText returns.
    std::vector<std::string> fileOptions;
    for (const FileOption& option : kFileOptions)
        fileOptions.push_back(option.name + std::string(" FILE"));
    std::vector<desktop::UsageLine> lines;
    for (std::size_t i = 0; i < fileOptions.size(); ++i)
        lines.push_back({fileOptions[i].c_str(), kFileOptions[i].help});
    const auto bots = desktop::BotLines();
    lines.insert(lines.end(), bots.begin(), bots.end());
    lines.insert(lines.end(), std::begin(kUsageLines), std::end(kUsageLines));
    return desktop::UsageText("brimvolt [OPTION]...", lines);
}

// For after a ParseOptions that set `help` or `version`; it stops at the first of them, so at most
// one is set. With neither set this prints the version.
int AnswerHelpOrVersion(const Options& options) {
    return desktop::PrintToStdout(options.help ? Usage() : desktop::VersionText("brimvolt"),
                                  "brimvolt");
}

}  // namespace window
