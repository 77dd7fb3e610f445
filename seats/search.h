// Planning on the coarse grid: who reaches which free cell first (a Voronoi split of the arena),
// and a few moves of look-ahead between a player and its nearest opponent (minimax with
// alpha-beta), scored by that split.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "seats/seat_keys.h"

#include "seats/arena_view.h"

namespace seats {

struct Mover {
    bool alive = false;
    int cell = 0;
    Heading heading = kUp;
};

struct SearchInput {
    std::array<std::uint8_t, kGridCells> blocked{};  // heads' own cells included
    std::array<Mover, kSeatCount> movers{};
    int me = 0;                // index into movers
    int rounds = 1;            // moves each side looks ahead; 0 scores my move alone
    int cellCap = kGridCells;  // cells worth having: what can be run through before the wipe
    bool capApart = false;     // the cap only counts once nobody can reach my space any more
    int margin = 0;            // headings scoring within this of the best get exact scores too
    // In contact, below the capped score: less space for the opponent, and no separation that
    // leaves it enough to last until the wipe. The cap stays in force in contact then.
    bool squeezes = false;
    int theirCap = kGridCells;  // squeezing: cells the opponent needs to last until the wipe
};

// The score of a heading that runs into a blocked cell.
inline constexpr int kLoss = -1000000000;

struct SearchResult {
    Heading heading = kUp;
    int score = 0;
    bool found = false;           // some heading does not run into a blocked cell
    bool separated = false;       // no other player can reach the space I am in
    std::array<int, 3> scores{};  // of each allowed heading, in order
};

// The best of `allowed` for movers[me]. `input.blocked` is scratch: it comes back as it went in.
SearchResult Search(SearchInput& input, std::span<const Heading> allowed);

// Number of times the search scored a position since the start; for the benchmark's report.
std::uint64_t ScoredPositions();

}  // namespace seats
