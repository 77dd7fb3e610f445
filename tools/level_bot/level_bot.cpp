// brimvolt-level-bot: a built-in computer player as a player's own program, speaking the line
// protocol of docs/bot-protocol.md on its standard input and output. With it the levels of two
// builds can meet in one match, to see whether a change made a level stronger:
//
//   scripts/bot-win-rates.sh hard 'exec=/path/to/old/build/tools/bin/brimvolt-level-bot hard'
//
// It sees the screen only through the `px` lines and presses under the game's rule, so it plays
// as the built-in level does, except that it hears of a match a tick after the level would see it.
#include <charconv>
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include "platform/devices/video.h"
#include "seats/arena_view.h"
#include "seats/bot.h"
#include "seats/seating.h"

namespace {

pc::Video video;        // the screen as the game told it
seats::ArenaView view;  // large: kept off the stack
seats::Bot bot;
std::uint64_t busyBefore = 0;  // the bot's wait before its last key, should that key not enter

std::string_view Word(std::string_view& line) {
    const auto end = line.find(' ');
    const std::string_view word = line.substr(0, end);
    line = end == std::string_view::npos ? std::string_view{} : line.substr(end + 1);
    return word;
}

std::uint64_t Number(std::string_view& line) {
    const std::string_view word = Word(line);
    std::uint64_t value = 0;
    std::from_chars(word.data(), word.data() + word.size(), value);
    return value;
}

std::string_view Answer(std::uint64_t tick) {
    const bool first = !view.inMatch;
    seats::Look(view, video);
    seats::EndTick(view);
    if (first) {
        // The game's first message comes a tick or two into the match: count from its tick, as
        // the built-in level, which saw the match begin, does.
        view.tick = tick;
        view.ticksSinceWipe = static_cast<int>(tick) - 1;
    }
    const auto control = seats::Decide(bot, view, video, seats::Queued(view));
    if (!control) return "none";
    busyBefore = bot.busyUntil;
    seats::NotePressed(bot, view);
    return seats::ControlWord(*control);
}

}  // namespace

int main(int argc, char** argv) {
    const auto level = argc == 2 ? seats::LevelNamed(argv[1]) : std::nullopt;
    if (!level) {
        std::cerr << "usage: brimvolt-level-bot " << seats::LevelForms("|", false) << '\n';
        return 2;
    }
    std::ios::sync_with_stdio(false);
    std::string text;
    std::uint64_t tick = 1;
    while (std::getline(std::cin, text)) {
        std::string_view line = text;
        const std::string_view word = Word(line);
        if (word == "px") {
            const auto x = static_cast<int>(Number(line)), y = static_cast<int>(Number(line));
            const auto c = Number(line);
            if (seats::OnScreen(x, y))
                video.pixels[static_cast<std::size_t>(y * pc::kScreenWidth + x)] =
                    static_cast<std::uint8_t>(c & 15);
        } else if (word == "match") {
            Number(line);
            const auto seat = static_cast<int>(Number(line));
            // The game hands a program K x 4 + seat - 1, K being --bot-seed in the first match;
            // the built-in level takes K, so that it plays the first match as it would in the
            // game.
            const std::uint64_t seed = (Number(line) - static_cast<std::uint64_t>(seat - 1)) / 4;
            video.mode = pc::VideoMode::Graphics;
            video.pixels.fill(0);
            view.inMatch = false;
            bot = seats::MakeBot(seat, *level, seed);
        } else if (word == "tick") {
            tick = Number(line);
        } else if (word == "key") {
            if (Word(line) == "dropped") bot.busyUntil = busyBefore;
        } else if (word == "go") {
            const std::string_view answer = Answer(tick);
            std::fwrite(answer.data(), 1, answer.size(), stdout);
            std::fputc('\n', stdout);
            std::fflush(stdout);
        }
    }
    return 0;
}
