// brimvolt-bot-match: plays one match between computer players on the headless devices at tick
// delay 0 and prints who won. The win-rate report runs many of these side by side.
//
//   brimvolt-bot-match --players N [--max-ticks T] --bot 1:hard --bot 2:normal [--bot-seed S]
//
// Prints "winner W ticks T", W being the cycle named on the outcome screen, 0 when every cycle
// crashed, or "cap" when the match was still running after T ticks (default 20000). A level may be
// exec=COMMAND, a player's own program (docs/bot-protocol.md).
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <iostream>
#include <string>

#include "game/program.h"
#include "hosts/headless/headless.h"
#include "keyentry/key_entry.h"
#include "platform/devices/machine.h"
#include "seats/seat_options.h"
#include "seats/seating.h"

namespace {

struct Finished {
    int winner;  // -1 for the cap
};

std::uint64_t maxTicks = 20000;
bool sawMatch = false;

void Referee(const key_entry::Moment& moment) {
    seats::Drive(moment);
    if (seats::seating.view.inMatch) {
        sawMatch = true;
        if (seats::seating.view.tick >= maxTicks) throw Finished{-1};
    } else if (sawMatch) {
        throw Finished{std::max(0, seats::OutcomeShown(pc::machine.video))};
    }
}

int Usage(const std::string& why) {
    std::cerr << "bot-match: " << why << "\nusage: brimvolt-bot-match --players N [--max-ticks T] "
              << seats::SeatSynopsis(true) << '\n';
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    seats::SeatOptions seatOptions;
    int players = 2;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) return Usage("missing value for " + arg);
        const std::string value = argv[++i];
        std::string error;
        const seats::Taken taken = seats::TakeSeatOption(arg, value, seatOptions, error);
        if (taken == seats::Taken::Bad) return Usage(error);
        if (taken == seats::Taken::Yes) continue;
        if (arg == "--players" && value.size() == 1 && value[0] >= '2' && value[0] <= '4') {
            players = value[0] - '0';
        } else if (arg == "--max-ticks") {
            const auto [end, ec] =
                std::from_chars(value.data(), value.data() + value.size(), maxTicks);
            if (ec != std::errc{} || end != value.data() + value.size())
                return Usage("bad --max-ticks");
        } else {
            return Usage("unknown option " + arg);
        }
    }
    headless::Options options;
    options.outDir = "/nonexistent";  // no pictures: nothing here stops the runner
    options.maxMs = UINT64_MAX;
    headless::Script script;
    headless::ScriptError bad;
    headless::ParseScript("type 0\nkey Enter\ntype " + std::to_string(players) + "\nkey Enter\n",
                          script, bad);
    headless::Start(options, std::move(script));
    seats::InstallBots(seatOptions.bots, seatOptions.seed);
    key_entry::SetDriver(&Referee);
    try {
        RunProgram();
    } catch (const Finished& end) {
        if (end.winner < 0)
            std::printf("winner cap ticks %llu\n", static_cast<unsigned long long>(maxTicks));
        else
            std::printf("winner %d ticks %llu\n", end.winner,
                        static_cast<unsigned long long>(seats::seating.view.tick));
        return 0;
    } catch (const headless::ProgramEnded& end) {
        std::fprintf(stderr, "bot-match: the program ended (%d) before the match did\n", end.code);
        return 1;
    }
}
