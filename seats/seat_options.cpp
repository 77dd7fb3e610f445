/*
 * Parses the command-line options that put bots and gamepads on cycles, one option and value per
 * call, and turns the result into usage text and recording entries. Each accepted option adds to
 * the same SeatOptions, so later calls are checked against the seats earlier ones took. Values are
 * read into locals first, and a seat joins its list only once its whole value has passed.
 */
#include "seats/seat_options.h"

#include <algorithm>
#include <charconv>

namespace seats {

namespace {

// The whole text must be digits: from_chars takes no sign or leading space for an unsigned type,
// reports overflow through ec, and stops early at a stray character, so "12x" fails the end test.
bool Number(std::string_view text, std::uint64_t& n) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    return ec == std::errc{} && end == text.data() + text.size() && !text.empty();
}

// Writes `seat` only on success; the range test runs on the 64-bit number, before the narrowing
// cast.
bool Seat(std::string_view text, int& seat) {
    std::uint64_t n = 0;
    if (!Number(text, n) || n < 1 || n > kSeatCount) return false;
    seat = static_cast<int>(n);
    return true;
}

// Looks in both lists, because a cycle has one driver: --bot 2 followed by --pad 2=1 is refused.
bool SeatTaken(const SeatOptions& options, int seat) {
    return std::any_of(options.bots.begin(), options.bots.end(),
                       [&](const BotSeat& b) { return b.seat == seat; }) ||
           std::any_of(options.pads.begin(), options.pads.end(),
                       [&](const PadSeat& p) { return p.seat == seat; });
}

}  // namespace

Taken TakeSeatOption(std::string_view option, std::string_view value, SeatOptions& options,
                     std::string& error) {
    if (option == "--bot") {
        const auto colon = value.find(':');
        BotSeat bot;
        // Without a colon, find gives npos and substr takes the whole value as the seat.
        if (!Seat(value.substr(0, colon), bot.seat)) {
            error = "--bot takes a cycle 1 to 4, as in --bot 2 or --bot 2:hard";
            return Taken::Bad;
        }
        const std::string_view level =
            colon == std::string_view::npos ? "" : value.substr(colon + 1);
        if (level.starts_with("exec=")) {
            // The player's own program: the command is theirs to choose, and runs as they typed it.
            bot.level = Level::Exec;
            // Only the first colon splits the value, so a command may contain colons of its own; 5
            // is the length of "exec=".
            bot.command = std::string(level.substr(5));
            if (bot.command.find_first_not_of(" \t") == std::string::npos) {
                error = "--bot N:exec= takes a command, as in --bot 2:exec='python3 bot.py'";
                return Taken::Bad;
            }
        } else if (colon != std::string_view::npos) {
            const auto named = LevelNamed(level);
            if (!named) {
                error = "--bot levels are " + LevelForms(", ", true);
                return Taken::Bad;
            }
            bot.level = *named;
        }
        if (SeatTaken(options, bot.seat)) {
            error = "cycle " + std::to_string(bot.seat) + " is given twice";
            return Taken::Bad;
        }
        options.bots.push_back(bot);
        return Taken::Yes;
    }
    if (option == "--bot-seed") {
        if (!Number(value, options.seed)) {
            error = "--bot-seed takes a whole number";
            return Taken::Bad;
        }
        return Taken::Yes;
    }
    if (option == "--pad") {
        const auto equals = value.find('=');
        PadSeat pad;
        std::uint64_t number = 0;
        // The npos test must come first, since npos + 1 wraps to 0 and would read the whole value
        // as the pad.
        if (equals == std::string_view::npos || !Seat(value.substr(0, equals), pad.seat) ||
            !Number(value.substr(equals + 1), number) || number < 1 || number > 16) {
            error = "--pad takes a cycle and a pad, as in --pad 2=1 (pads count from 1)";
            return Taken::Bad;
        }
        pad.pad = static_cast<int>(number);
        if (SeatTaken(options, pad.seat)) {
            error = "cycle " + std::to_string(pad.seat) + " is given twice";
            return Taken::Bad;
        }
        options.pads.push_back(pad);
        return Taken::Yes;
    }
    // Not a seat option: `options` and `error` are left untouched.
    return Taken::No;
}

std::string SeatSynopsis(bool pads) {
    return "[--bot N[:" + LevelForms("|", true) + "]]... [--bot-seed S]" +
           (pads ? " [--pad N=M]..." : "");
}

// Appends after whatever the header already holds, bots before pads, each in the order given.
void AddRecordedSeats(const SeatOptions& options, recording::Header& header) {
    std::vector<recording::Seat>& seats = header.seats;
    for (const BotSeat& bot : options.bots)
        seats.push_back({.seat = bot.seat,
                         .kind = recording::Seat::Kind::Bot,
                         .value = std::string(LevelName(bot.level))});
    for (const PadSeat& pad : options.pads)
        seats.push_back({.seat = pad.seat,
                         .kind = recording::Seat::Kind::Pad,
                         .value = std::to_string(pad.pad)});
}

}  // namespace seats
