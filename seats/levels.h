// The computer players' levels, a row each: the name that options, hellos and recordings write,
// the line that the usages and the manual pages show, and how a built-in level plays. The page's
// seat list comes from it too (tools/level_names). A new level is a new row, and a word in the
// page's i18n.js.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace seats {

// Random is the yardstick that drives straight and turns at random. Exec is a player's own
// program, asked over its standard input and output. The values seed the bots: they never change.
enum class Level : std::uint8_t { Random, Easy, Normal, Hard, Exec };

// How a built-in level plays (see Decide); Random has its own rule.
struct Traits {
    int rounds = 0;         // moves each side looks ahead
    int lookEvery = 1;      // it plans once in 1 to this many ticks: its reaction time
    int errorPerMille = 0;  // how often a plan goes to a safe heading at random instead
    int margin = 0;         // headings within this many cells of the best are all as good to it
    bool rushes = false;    // it goes fast while the others can still reach its space
    bool squeezes = false;  // in contact it fights for the opponent's space (see SearchInput)
    bool keepsStraight = false;  // apart, it keeps its heading among headings as good (see Plan)
};

struct LevelRow {
    Level level;
    std::string_view name;
    std::string_view form;  // as a --bot option writes it: the name, or exec=COMMAND
    bool builtIn;           // played here; Exec is named by its command, never by its name alone
    Traits traits;
    std::string_view about;  // one line for the usages and the manual pages
};

// In the order of the enum. Traits: rounds, lookEvery, errorPerMille, margin, rushes, squeezes,
// keepsStraight.
// clang-format off
inline constexpr LevelRow kLevels[] = {
    {Level::Random, "random", "random",       true,  {0, 1, 0,  0, false, false, false},
     "the yardstick: it drives straight and turns at random"},
    {Level::Easy,   "easy",   "easy",         true,  {0, 8, 50, 0, false, false, false},
     "slow to react, and now and then wrong"},
    {Level::Normal, "normal", "normal",       true,  {1, 2, 10, 1, false, false, false},
     "the default: looks a move ahead"},
    {Level::Hard,   "hard",   "hard",         true,  {2, 1, 0,  1, true,  true,  true},
     "looks a move ahead (two at close quarters among three or four), races in a duel, fights at close range"},
    {Level::Exec,   "exec",   "exec=COMMAND", false, {},
     "a program of your own (docs/bot-protocol.md)"},
};
// clang-format on

// The level a --bot without one gets.
inline constexpr Level kUsualLevel = Level::Normal;

constexpr bool LevelsInEnumOrder() {
    for (std::size_t i = 0; i < std::size(kLevels); ++i)
        if (kLevels[i].level != static_cast<Level>(i)) return false;
    return true;
}
static_assert(std::size(kLevels) == static_cast<std::size_t>(Level::Exec) + 1,
              "a level without a row, or a row without a level");
static_assert(LevelsInEnumOrder(), "the rows go in the order of the enum");

constexpr const LevelRow& RowOf(Level level) {
    return kLevels[static_cast<std::size_t>(level)];
}

constexpr std::string_view LevelName(Level level) {
    return RowOf(level).name;
}

// A built-in level by its name.
constexpr std::optional<Level> LevelNamed(std::string_view name) {
    for (const LevelRow& row : kLevels)
        if (row.builtIn && row.name == name) return row.level;
    return std::nullopt;
}

// The forms joined by `between`, as in "random|easy|normal|hard|exec=COMMAND"; only the built-in
// levels unless `programs`.
inline std::string LevelForms(std::string_view between, bool programs) {
    std::string text;
    for (const LevelRow& row : kLevels) {
        if (!row.builtIn && !programs) continue;
        if (!text.empty()) text += between;
        text += row.form;
    }
    return text;
}

}  // namespace seats
