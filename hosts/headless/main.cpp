// brimvolt-headless: runs the whole program on simulated devices, driven by a key script.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "game/program.h"
#include "hosts/common/desktop_io.h"
#include "hosts/common/standard_streams.h"
#include "hosts/common/usage.h"
#include "hosts/headless/headless.h"
#include "hosts/headless/shots.h"
#include "moments/session.h"
#include "moments/sync_test.h"
#include "net/client.h"
#include "platform/devices/machine.h"
#include "recording/player.h"
#include "recording/reader.h"
#include "recording/writer.h"
#include "seats/levels.h"
#include "seats/seat_options.h"

namespace {

// A script and a recording arrive by the same option; they share the recordings' limit.
constexpr std::size_t kScriptCeiling = recording::kSizeLimit;

// Digits only: no sign, no blanks, nothing past 2^64 - 1.
bool ParseCount(const std::string& value, std::uint64_t& count) {
    // An unsigned from_chars takes no minus sign and stops at the first byte that is no digit, so
    // comparing end with the end of the text refuses "12x". A number past the range comes back as
    // an error in ec, with count left as it was.
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), count);
    return !value.empty() && ec == std::errc{} && end == value.data() + value.size();
}

// The options that take a value (every other but --watch, --help and --version); an unknown one
// is named as such, wherever it stands.
bool TakesValue(const std::string& arg) {
    // The list is read twice, by the early pass for --help and by the main option loop, which
    // refuses whatever is missing here before its own branches are tried. A new option with a
    // value needs an entry here as well as a branch there.
    for (const char* known :
         {"--keys", "--out", "--clock", "--max-ms", "--frames", "--record", "--final-shot", "--bot",
          "--bot-seed", "--pad", "--join", "--seat", "--name", "--token", "--sync-test"})
        if (arg == known) return true;
    return false;
}

// The script from a file, or from standard input for "-": a missing file, a folder or a closed
// standard input is a mistake to report, not an empty script.
bool ReadScriptText(const std::string& path, unsigned closedAtStart, std::string& text,
                    std::string& why) {
    const bool fromStdin = path == "-";
    const std::string name = fromStdin ? "standard input" : path;
    if (fromStdin && (closedAtStart & desktop::kStdinWasClosed) != 0) {
        why = "cannot read the script: standard input is closed";
        return false;
    }
    const int fd = fromStdin ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        why = "cannot read " + name + ": " + std::strerror(errno);
        return false;
    }
    // Cleared so that a zero after a failed read can only mean the size limit; an old error left
    // in errno would be reported as the cause.
    errno = 0;
    const std::optional<std::vector<std::uint8_t>> bytes = desktop::ReadToEnd(fd, kScriptCeiling);
    // Saved at once, because the close below may set errno again.
    const int error = errno;
    if (!fromStdin) ::close(fd);
    if (!bytes) {
        why = "cannot read " + name + ": " +
              (error != 0 ? std::strerror(error) : desktop::TooLarge(kScriptCeiling));
        return false;
    }
    text.assign(bytes->begin(), bytes->end());
    return true;
}

// What each option does, a row an option (a row with no option goes on from the one above): those
// of a run, the computer players' (desktop::BotLines), those of a room.
constexpr desktop::UsageLine kRunLines[] = {
    {"--keys FILE", "the key script, or a recording, to run (- for standard input)"},
    {"--out DIR", "the folder for the shots and tones.log (made if missing; without it"},
    {"", "shots go to the current directory and no tones.log is written)"},
    {"--clock HH:MM:SS[.hh]", "the time of day at program time 0 (default 00:00:00)"},
    {"--max-ms N", "stop after N ms of program time (default 600000 for a script; a"},
    {"", "recording runs to its end; exit code 4)"},
    {"--record FILE", "record the run's keys to FILE"},
    {"--frames N", "write DIR/frame-MS.png every N ms of program time"},
    {"--final-shot FILE", "write the screen the run ended on to FILE (PNG)"},
    {"--sync-test N", "at every tick of a match, load the state of N ticks before, run them"},
    {"", "again and stop with status 6 if the state they reach differs"},
};
constexpr desktop::UsageLine kRoomLines[] = {
    {"--join ADDRESS", "play in a room of brimvolt-server: HOST[:PORT]/ROOM or the room's link"},
    {"", "http://HOST:PORT/ROOM (made if missing; the script's keys go to the room at"},
    {"", "their times; --bot seats bots in a new room); the lowest free cycle, else watch"},
    {"--seat N", "with --join: play cycle N"},
    {"--watch", "with --join: watch, pressing nothing"},
    {"--name NAME", "with --join: the name the room shows"},
    {"--token TOKEN", "with --join: take back the seat whose token this is (printed at the join)"},
    {"--help", "print this help and exit"},
    {"--version", "print the version and exit"},
};

std::string Usage() {
    // 25 columns are the width of "usage: brimvolt-headless " (7 + 17 + 1), so the later lines
    // start under the first option.
    const std::string indent(25, ' ');
    return "usage: brimvolt-headless [--keys FILE] [--out DIR] [--clock HH:MM:SS[.hh]] [--max-ms "
           "N]\n" +
           indent + "[--record FILE] [--frames N] [--final-shot FILE] [--sync-test N]\n" + indent +
           "[--bot N[:" + seats::LevelForms("|", true) + "]]...\n" + indent + "[--bot-seed S]\n" +
           indent + "[--join ADDRESS [--seat N | --watch] [--name NAME] [--token TOKEN]]\n" +
           desktop::OptionLines({kRunLines, desktop::BotLines(), kRoomLines});
}

// Returns the status so that callers can write return Fail(...). The whole usage text follows the
// message; mistakes inside a script's text are reported in main without it.
int Fail(const std::string& message) {
    std::cerr << "headless: " << message << '\n' << Usage();
    return headless::kStatusBadScript;
}

// A live replay of a room: the script's keys go to the server a little ahead of their times,
// stamped with them, and the room enters them there; the program ends as the room's does.
int Join(headless::Options options, headless::Script script, net::client::JoinOptions join,
         const std::string& finalShotPath, int argc, char** argv) {
    if (join.name.empty()) join.name = net::client::DefaultName(join.role, join.seat);
    join.lobby = [](const std::string& line) { std::cerr << "headless: lobby: " << line << '\n'; };
    std::string why;
    bool refused = false;
    // refused parts a server's refusal from the other failures, and the exit status follows it.
    if (!net::client::Join(join, why, &refused)) {
        std::cerr << "headless: " << why << '\n';
        return refused ? net::kStatusRefused : net::kStatusServerGone;
    }
    const net::client::Welcome welcome = net::client::Welcomed();
    std::cerr << "headless: in room " << join.address.room << " as "
              << (welcome.role == net::Role::Seat ? "cycle " + std::to_string(welcome.seat)
                                                  : std::string("a spectator"))
              << (welcome.role == net::Role::Watch && join.role == net::Role::AnySeat
                      ? " (no cycle is free)"
                      : "")
              << (welcome.owner ? ", the owner" : "") << '\n';
    // A spectator has no seat to take back, and a token equal to the one given on the command line
    // is known already, as after the restart below.
    if (welcome.role == net::Role::Seat && join.token != welcome.token)
        std::cerr << "headless: --token " << welcome.token << " takes this seat back\n";
    recording::Header header;
    // The header has to come before headless::Start, because the clock the run starts with is
    // taken from it.
    if (!net::client::WaitForHeader(header, why)) {
        std::cerr << "headless: " << why << '\n';
        net::client::Close(std::chrono::milliseconds(0));
        return net::kStatusServerGone;
    }
    options.clockStartHundredths = header.startHundredths;
    options.inRoom = true;
    options.sendToRoom = [](const std::string& line) {
        if (!net::client::SendLine(line))
            std::cerr << "headless: the room is not there to hear: " << line << '\n';
    };
    if (!headless::Start(options, std::move(script))) {
        std::cerr << "headless: cannot write " << options.outDir << "/tones.log\n";
        net::client::Close(std::chrono::milliseconds(0));
        return headless::kStatusBadScript;
    }
    moments::JoinSession(header);
    net::client::InstallSource();
    int code = 0;
    bool restart = false;
    headless::CatchInterrupts();
    // The program is left by an exception, which unwinds RunProgram and brings the run back here
    // with its files still to finish. ProgramEnded carries the exit code; StreamStopped says
    // whether to start afresh, and counts as server gone until the checks below decide. A plain
    // return leaves code 0.
    try {
        RunProgram();
    } catch (const headless::ProgramEnded& end) {
        code = end.code;
        headless::WriteFinalShot();
    } catch (const net::client::StreamStopped& stopped) {
        restart = stopped.restart;
        code = net::kStatusServerGone;
        headless::WriteFinalShot();
    }
    // Flushed before a possible execv or raise: either would drop what still waits in the stdio
    // buffer.
    std::fflush(stdout);
    const bool interrupted = headless::InterruptSignal() != 0;
    // The room's end makes the recording whole; a stop of our own need not wait for it.
    const bool recorded =
        net::client::Close(std::chrono::milliseconds(interrupted || restart ? 0 : 3000));
    if (restart) {
        if (net::client::MayStartAgain()) {
            std::cerr << "headless: the picture differs from the room's; starting again\n";
            // The new process comes back to this one's seat with its token.
            std::vector<char*> again(argv, argv + argc);
            // Appended after the user's own arguments, because main keeps the last --token it
            // meets. Both strings must outlive the execv call, as the vector holds pointers into
            // them.
            std::string option = "--token", token = welcome.token;
            if (!token.empty()) {
                again.push_back(option.data());
                again.push_back(token.data());
            }
            again.push_back(nullptr);
            // /proc/self/exe is the running program itself, wherever it was started from. execv
            // returns only when it fails, and then the run ends as a mismatch, just as when no
            // further start is allowed.
            execv("/proc/self/exe", again.data());
        }
        std::cerr << "headless: the picture keeps differing from the room's\n";
        code = net::kStatusMismatch;
    } else if (code == net::kStatusServerGone && !interrupted) {
        if (net::client::MayReconnect()) {
            std::cerr << "headless: the server went away: " << net::client::StateText()
                      << "; joining again\n";
            // The last picture stays, should the server not come back.
            if (!finalShotPath.empty()) headless::WritePicture(pc::machine.video, finalShotPath);
            // Starts over with the arguments as they were given; if execv fails, the loss is
            // reported and the status stays kStatusServerGone.
            execv("/proc/self/exe", argv);
        }
        std::cerr << "headless: the server went away: " << net::client::StateText()
                  << "; the recording is kept\n";
    }
    bool outputFailed = headless::OutputFailed() || !recorded;  // the client said why
    if (!finalShotPath.empty() && !headless::WritePicture(pc::machine.video, finalShotPath)) {
        std::cerr << "headless: cannot write " << finalShotPath << '\n';
        outputFailed = true;
    }
    // Raised last, after the files are dealt with. Restoring the default action lets the signal
    // end the process, so a parent sees an interrupted program and not an exit code.
    if (const int signal = headless::InterruptSignal(); signal != 0) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }
    return outputFailed ? headless::kStatusOutputFailed : code;
}

}  // namespace

// Re-running more ticks than a second's at the shortest delay tests nothing more.
constexpr std::uint64_t kMaxSyncTicks = 1000;

// Thrown and not exited, so that main's catch runs: the final picture, the recording and the count
// of ticks checked are still seen to before the status goes out.
[[noreturn]] void SyncFailed() {
    throw headless::ProgramEnded{headless::kStatusSyncFailed};
}

int main(int argc, char** argv) {
    // First of all, before any file is opened: a new file takes the lowest free descriptor, so a
    // closed standard input could otherwise turn into some other file unnoticed.
    const unsigned closedAtStart = desktop::GuardStandardStreams();
    // --help and --version answer alone, in the place of any option, up to an unknown one.
    for (int i = 1; i < argc; ++i) {
        // A value is stepped over, so "--out --help" names a folder and prints no help. The first
        // unknown option ends the pass and is left for the loop below to report: "--bogus --help"
        // is an error.
        const std::string arg = argv[i];
        if (arg == "--help") return desktop::PrintToStdout(Usage(), "headless");
        if (arg == "--version")
            return desktop::PrintToStdout(desktop::VersionText("brimvolt-headless"), "headless");
        if (TakesValue(arg))
            ++i;
        else if (arg != "--watch")
            break;
    }
    headless::Options options;
    seats::SeatOptions seatOptions;
    std::string keysPath;
    std::string recordPath;
    std::string finalShotPath;
    // These three remember that an option was given, since its value cannot tell: --clock 00:00:00
    // equals the default yet still counts.
    bool outGiven = false;
    bool clockGiven = false;
    bool maxMsGiven = false;
    std::uint64_t syncTicks = 0;
    std::string joinAddress;
    net::client::JoinOptions join;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--watch") {
            join.role = net::Role::Watch;
            continue;
        }
        if (!TakesValue(arg)) return Fail("unknown option " + arg);
        if (i + 1 >= argc) return Fail("missing value for " + arg);
        const std::string value = argv[++i];
        // Further down an empty keysPath, recordPath or finalShotPath stands for an option not
        // given, so an empty name let through here would be ignored without a word.
        if (value.empty() &&
            (arg == "--keys" || arg == "--out" || arg == "--record" || arg == "--final-shot"))
            return Fail(arg + " needs a file name");
        std::string seatError;
        // The seat options, --bot among them, are offered to seats first; an argument that is
        // neither Bad nor Yes goes on to the branches below.
        const seats::Taken seat = seats::TakeSeatOption(arg, value, seatOptions, seatError);
        if (seat == seats::Taken::Bad) return Fail(seatError);
        if (seat == seats::Taken::Yes) continue;
        if (arg == "--keys") {
            keysPath = value;
        } else if (arg == "--out") {
            options.outDir = value;
            outGiven = true;
        } else if (arg == "--clock") {
            if (!recording::ParseTimeOfDay(value, options.clockStartHundredths))
                return Fail("--clock takes HH:MM:SS or HH:MM:SS.hh");
            clockGiven = true;
        } else if (arg == "--max-ms") {
            if (!ParseCount(value, options.maxMs)) return Fail("--max-ms takes a number");
            maxMsGiven = true;
        } else if (arg == "--frames") {
            if (!ParseCount(value, options.framesEvery) || options.framesEvery == 0)
                return Fail("--frames takes a number of milliseconds above 0");
        } else if (arg == "--record") {
            recordPath = value;
        } else if (arg == "--final-shot") {
            finalShotPath = value;
        } else if (arg == "--join") {
            joinAddress = value;
            std::string why;
            if (!net::ParseAddress(value, join.address, why)) return Fail("--join: " + why);
        } else if (arg == "--seat") {
            // One character from '1' to '4', so the subtraction below gives the number itself: '3'
            // - '0' is 3.
            if (value.size() != 1 || value[0] < '1' || value[0] > '4')
                return Fail("--seat takes a cycle, 1 to 4");
            join.role = net::Role::Seat;
            join.seat = value[0] - '0';
        } else if (arg == "--sync-test") {
            // 0 stands for no test later on, and the ceiling of 1000 keeps the cast to 32 bits
            // exact.
            if (!ParseCount(value, syncTicks) || syncTicks == 0 || syncTicks > kMaxSyncTicks)
                return Fail("--sync-test takes a number of ticks, 1 to " +
                            std::to_string(kMaxSyncTicks));
        } else if (arg == "--name") {
            if (!net::ValidName(value)) return Fail("--name takes 1 to 32 letters, digits, _ or -");
            join.name = value;
        } else if (arg == "--token") {
            if (!net::ValidToken(value))
                return Fail("--token takes a seat's token, 32 hexadecimal digits");
            join.token = value;
        } else {
            return Fail("unknown option " + arg);
        }
    }
    options.writeTones = outGiven;
    if (!seatOptions.pads.empty()) return Fail("--pad needs the windowed game");
    // Checked after the loop, so --seat may stand before --join. AnySeat is the role as long as
    // neither --seat nor --watch has set another.
    if (joinAddress.empty() &&
        (join.role != net::Role::AnySeat || !join.name.empty() || !join.token.empty()))
        return Fail("--seat, --watch, --name and --token go with --join");

    std::string text;
    if (!keysPath.empty()) {
        std::string why;
        if (!ReadScriptText(keysPath, closedAtStart, text, why)) return Fail(why);
    }
    // A recording's own lines first, then the script's commands among them; the whole file is
    // checked before anything runs.
    const std::string source = keysPath.empty() ? "script" : keysPath;
    recording::Recording recorded;
    std::string scriptText;
    recording::ReadError damaged;
    if (!recording::Read(text, recorded, scriptText, damaged)) {
        std::cerr << "headless: " << source << ":" << damaged.line << ": " << damaged.message
                  << '\n';
        return headless::kStatusBadScript;
    }
    headless::Script script;
    headless::ScriptError bad;
    if (!headless::ParseScript(scriptText, script, bad)) {
        std::cerr << "headless: " << source << ":" << bad.line << ": " << bad.message << '\n';
        return headless::kStatusBadScript;
    }
    // The lobby's lines go to a room, checked as the window checks what a player types.
    for (headless::ScriptEvent& event : script.events) {
        // Only Room events carry a line for the server. TypedLine's result replaces the text as
        // written, and a line it turns down stops the run with the script's own line number.
        if (event.kind != headless::ScriptEvent::Kind::Room) continue;
        if (joinAddress.empty()) {
            std::cerr << "headless: " << source << ":" << event.line
                      << ": say, free, owner and bot go with --join\n";
            return headless::kStatusBadScript;
        }
        std::string why;
        const auto line = net::room_client::TypedLine(event.roomLine, why);
        if (!line) {
            std::cerr << "headless: " << source << ":" << event.line << ": " << why << '\n';
            return headless::kStatusBadScript;
        }
        event.roomLine = *line;
    }
    std::error_code error;
    // Asked first because create_directories returns false for a folder that exists already. The
    // script has been checked by now, so one with a mistake leaves no new folder behind.
    if (outGiven && !std::filesystem::is_directory(options.outDir) &&
        !std::filesystem::create_directories(options.outDir, error))
        return Fail("cannot make the folder " + options.outDir);
    if (syncTicks != 0 &&
        (!joinAddress.empty() || std::ranges::any_of(seatOptions.bots, [](const seats::BotSeat& b) {
            return b.level == seats::Level::Exec;
        })))
        return Fail("--sync-test goes with neither --join nor a player's own program");
    // From here a room's run and a local one part: the branch returns, so StartSession and
    // StartRecording below are for local runs, and the recording's path is handed to the client
    // instead.
    if (!joinAddress.empty()) {
        if (recorded.isRecording) return Fail("--join takes a key script, not a recording");
        if (clockGiven) return Fail("--clock and --join: the room's clock is the server's");
        join.bots = seatOptions.bots;
        join.recordPath = recordPath;
        // A room's run has no time limit unless one is asked for: all bits set is the largest
        // value the count can hold.
        if (!maxMsGiven) options.maxMs = ~std::uint64_t{0};
        return Join(options, std::move(script), join, finalShotPath, argc, argv);
    }
    // A replay runs to the recording's end; the time limit guards scripts that never end.
    if (recorded.isRecording && !maxMsGiven) options.maxMs = UINT64_MAX;
    options.keysName = keysPath == "-" ? "standard input" : source;
    if (!headless::Start(options, std::move(script))) {
        std::cerr << "headless: cannot write " << options.outDir << "/tones.log\n";
        return headless::kStatusBadScript;
    }
    // Called after headless::Start and before StartRecording, which needs the header it returns.
    // The session gets a pointer to recorded, which lives in main until the run is over. clock
    // stays empty unless --clock was given, so a given 00:00:00 can be told from the default.
    const recording::Header header = moments::StartSession(
        {.replay = recorded.isRecording ? &recorded : nullptr,
         .timeOfDay = options.clockStartHundredths,
         .clock = clockGiven ? std::optional(options.clockStartHundredths) : std::nullopt,
         .seats = seatOptions,
         .installBots = &seats::InstallBots});
    std::string why;
    // Started before the program runs, so that a failure ends things here and the keys are
    // recorded from the beginning.
    if (!recordPath.empty() && !recording::StartRecording(recordPath, header, why))
        return Fail(why);
    // Save and load carry the script's place along with the match: ticks run a second time have to
    // meet the same keys at the same moments. A difference calls SyncFailed.
    if (syncTicks != 0)
        moments::sync_test::Start(
            static_cast<std::uint32_t>(syncTicks),
            {.save = &headless::ScriptPlace, .load = &headless::LoadScriptPlace}, &SyncFailed);
    int code = 0;
    headless::CatchInterrupts();
    try {
        RunProgram();
    } catch (const headless::ProgramEnded& end) {
        code = end.code;
        headless::WriteFinalShot();
    }
    // Before the sync line, so output keeps its order when both streams share a terminal, and
    // before raise, which would drop unwritten stdio data.
    std::fflush(stdout);
    if (syncTicks != 0)
        std::fprintf(stderr, "sync test: %llu ticks checked\n",
                     static_cast<unsigned long long>(moments::sync_test::Checked()));
    // The recording's writer has said why it failed.
    bool outputFailed = headless::OutputFailed();
    // A replay that stopped at its recording's cut is recorded as cut again.
    if (!recording::StopRecording(!recording::CutReached())) outputFailed = true;
    if (!finalShotPath.empty() && !headless::WritePicture(pc::machine.video, finalShotPath)) {
        std::cerr << "headless: cannot write " << finalShotPath << ": " << std::strerror(errno)
                  << '\n';
        outputFailed = true;
    }
    // Its files whole, the run ends by the signal that stopped it, as the shell expects.
    if (const int signal = headless::InterruptSignal(); signal != 0) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }
    // A lost file outweighs the program's own result: a run that ended with 4 at its time limit
    // still returns kStatusOutputFailed when a file could not be written.
    return outputFailed ? headless::kStatusOutputFailed : code;
}
