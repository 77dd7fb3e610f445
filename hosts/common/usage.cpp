// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/common/usage.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "seats/levels.h"

namespace desktop {

namespace {

constexpr std::size_t kUnder = 2;  // how far a value goes in from its option

// Built at compile time from the level table, so a new level gets its line here by itself. The two
// extra places are for --bot and --bot-seed.
constexpr auto kBotLines = [] {
    std::array<UsageLine, std::size(seats::kLevels) + 2> lines{};
    std::size_t n = 0;
    lines[n++] = {"--bot N[:LEVEL]", "a computer player drives cycle N; LEVEL is one of"};
    for (const seats::LevelRow& row : seats::kLevels)
        lines[n++] = {row.form, row.about, true};
    lines[n++] = {"--bot-seed S", "the computer players' seed (the same seed, the same game)"};
    return lines;
}();

}  // namespace

std::string OptionLines(std::initializer_list<std::span<const UsageLine>> parts) {
    // The width is taken over all the parts before any line is written, so their helps share one
    // column.
    std::size_t width = 0;
    for (const auto& lines : parts)
        for (const UsageLine& line : lines)
            width = std::max(width, line.option.size() + (line.under ? kUnder : 0));
    std::string text;
    for (const auto& lines : parts) {
        for (const UsageLine& line : lines) {
            const std::string option =
                std::string(line.under ? kUnder : 0, ' ') + std::string(line.option);
            // The width is the largest option's, so the subtraction cannot go below zero. With a
            // width of 15, a four-letter value beneath an option takes 6 with its indent and gets
            // 11 spaces.
            text += "  " + option + std::string(width - option.size() + 2, ' ') +
                    std::string(line.help) + "\n";
        }
    }
    return text;
}

std::string OptionLines(std::span<const UsageLine> lines) {
    // The braces make a list of one part and so pick the other overload; without them this would
    // call itself.
    return OptionLines({lines});
}

std::span<const UsageLine> BotLines() {
    return kBotLines;
}

std::string UsageText(const std::string& synopsis, std::span<const UsageLine> lines) {
    return "usage: " + synopsis + "\n" + OptionLines(lines);
}

std::string VersionText(const std::string& program) {
    return program + " " BRIM_VERSION "\n";
}

int PrintToStdout(const std::string& text, const std::string& prefix) {
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    // fwrite may only fill the buffer, so a full disk can show first at the flush. The flush comes
    // first in the test so that it runs even after a short write.
    if (std::fflush(stdout) == 0 && written) return 0;
    std::fprintf(stderr, "%s: cannot write to standard output\n", prefix.c_str());
    return 1;
}

}  // namespace desktop
