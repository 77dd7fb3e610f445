#include "seats/search.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace seats {

namespace {

constexpr int kWin = 1000000000;
constexpr int kBothCrash = -200000000;  // nobody wins: better than a loss, worse than anything else

constexpr int kNeighbourStep[4] = {-kGridWidth, kGridWidth, 1, -1};

// Scratch for the flood fills, shared by every search: the program has one thread.
struct Mark {
    std::uint32_t stamp;  // the fill that reached the cell
    std::uint16_t distance;
    std::uint8_t owner;
};
struct Fill {
    std::array<Mark, kGridCells> marks{};
    std::array<std::uint16_t, kGridCells> queue{};
    std::uint32_t generation = 0;
    std::uint64_t scored = 0;
};
Fill fill;

// Squeezing: a cell of the capped score outweighs any number of uncapped ones (the capped
// score stays within a few hundred cells either way, so kWin and kBothCrash stay apart from it).
constexpr int kSqueezeScale = 32768;
// What sealing off an opponent that can still last until the wipe costs, in uncapped cells: the
// period is then as good as over for both.
constexpr int kSealedCost = 4000;

// Grid steps between two heads within which the search looks more than one move ahead (heads
// a cell or two apart, where the next moves decide who is cut off; one move ahead sees the rest
// as well against the previous search), and beyond which it looks at its own move alone: far
// apart, the opponent's next move changes little of the split, and alike for each of mine. In a
// duel it never looks further than one move: against the previous search that lost nothing
// measurable (400 matches), and a duel, where it races, is where the deeper look costs most.
constexpr int kCloseQuarters = 3;
constexpr int kFarApart = 24;

std::uint32_t NextGeneration() {
    if (++fill.generation == 0) {
        for (Mark& m : fill.marks)
            m.stamp = 0;
        fill.generation = 1;
    }
    return fill.generation;
}

// Neighbour of `cell` in direction `d`. The grid's ring of border cells is always blocked, so a
// fill never steps off the grid from a cell inside it.
inline int Step(int cell, int d) {
    return cell + kNeighbourStep[d];
}

struct Split {
    std::array<int, kSeatCount> cells{};
    bool contact = false;  // some player's space touches another's
};

// Every alive mover floods out at once; a free cell belongs to whoever gets there first. With
// `enough`, it stops once every alive mover holds that many cells for certain (the cells nearer
// than the distance being flooded are settled): a score that caps each mover's cells at `enough`
// is then known, though the counts and the contact are not whole.
//
// The flood goes a distance at a time, and a cell it reached holds one byte: its owner and its
// distance modulo 4, which is enough to tell a cell of the next distance from one of this or the
// last (neighbours differ by at most one). Heads stay blocked.
constexpr std::uint8_t kUnseen = 0;
constexpr std::uint8_t kWall = 0xFF;
constexpr int kTieOwner = 4;
inline std::uint8_t Label(int owner, int distance) {
    return static_cast<std::uint8_t>(1 + owner * 4 + (distance & 3));
}
inline int OwnerOf(std::uint8_t label) {
    return (label - 1) >> 2;
}
std::array<std::uint8_t, kGridCells> labels;

// kWall where `blocked` is not 0, else kUnseen: eight cells at a time.
void Walls(const std::uint8_t* blocked, std::uint8_t* lab) {
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full, kHigh = 0x8080808080808080ull;
    int i = 0;
    for (; i + 8 <= kGridCells; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, blocked + i, 8);
        w = (((w & kLow7) + kLow7) | w) & kHigh;  // the top bit of each byte not 0
        w = (w >> 7) * 0xFF;
        std::memcpy(lab + i, &w, 8);
    }
    for (; i < kGridCells; ++i)
        lab[i] = blocked[i] ? kWall : kUnseen;
}

Split Voronoi(const SearchInput& in, int enough = kGridCells) {
    ++fill.scored;
    std::uint8_t* lab = labels.data();
    const std::uint8_t* blocked = in.blocked.data();
    Walls(blocked, lab);
    std::uint16_t* queue = fill.queue.data();
    int head = 0, tail = 0;
    // Of heads in one cell, the last floods for both.
    std::array<int, kSeatCount> headOwner{};
    for (int i = 0; i < kSeatCount; ++i) {
        const Mover& m = in.movers[static_cast<std::size_t>(i)];
        if (!m.alive) continue;
        for (int j = 0; j < kSeatCount; ++j)
            if (in.movers[static_cast<std::size_t>(j)].alive &&
                in.movers[static_cast<std::size_t>(j)].cell == m.cell)
                headOwner[static_cast<std::size_t>(tail)] = j;
        queue[tail++] = static_cast<std::uint16_t>(m.cell);
    }
    Split split;
    bool contact = false;
    int cells[kTieOwner + 1] = {};
    for (int distance = 0; head < tail; ++distance) {
        if (distance >= 1 && enough < kGridCells) {
            bool all = true;
            for (int i = 0; i < kSeatCount; ++i)
                if (in.movers[static_cast<std::size_t>(i)].alive && cells[i] < enough) all = false;
            if (all) break;
        }
        const int levelEnd = tail;
        const int next = distance + 1;
        for (; head < levelEnd; ++head) {
            const int cell = queue[head];
            const int owner =
                distance == 0 ? headOwner[static_cast<std::size_t>(head)] : OwnerOf(lab[cell]);
            const std::uint8_t mine = Label(owner, next);
            const auto reach = [&](int n) {
                const std::uint8_t there = lab[n];
                if (there == kUnseen) {
                    lab[n] = mine;
                    queue[tail++] = static_cast<std::uint16_t>(n);
                    ++cells[owner];
                } else if (there != kWall && OwnerOf(there) != owner) {
                    contact = true;
                    if (((there - 1) & 3) == (next & 3) && OwnerOf(there) != kTieOwner) {
                        --cells[OwnerOf(there)];
                        lab[n] = Label(kTieOwner, next);
                    }
                }
            };
            // In the order of kNeighbourStep.
            reach(cell - kGridWidth);
            reach(cell + kGridWidth);
            reach(cell + 1);
            reach(cell - 1);
        }
    }
    for (int i = 0; i < kSeatCount; ++i)
        split.cells[static_cast<std::size_t>(i)] = cells[i];
    split.contact = contact;
    return split;
}

// Whether no alive mover can reach another's space: the Voronoi split's contact, found with less
// work. Each mover's space is flooded in turn until a cell of it lies next to another's head;
// players in contact are found after a few cells, and a space already flooded is not again.
bool Separated(const SearchInput& in) {
    // A head with no free cell beside it has no space to reach or be reached; of heads in one
    // cell, the split floods out from the last only.
    std::array<bool, kSeatCount> floods{};
    for (int i = 0; i < kSeatCount; ++i) {
        const Mover& m = in.movers[static_cast<std::size_t>(i)];
        for (int d = 0; d < 4 && m.alive; ++d)
            if (!in.blocked[static_cast<std::size_t>(Step(m.cell, d))])
                floods[static_cast<std::size_t>(i)] = true;
        for (int j = i + 1; j < kSeatCount; ++j) {
            const Mover& o = in.movers[static_cast<std::size_t>(j)];
            if (o.alive && o.cell == m.cell) floods[static_cast<std::size_t>(i)] = false;
        }
    }
    // The last space need not be flooded: had it touched another head, that head's space, flooded
    // before it, would have met its head.
    int last = -1;
    for (int i = 0; i < kSeatCount; ++i)
        if (floods[static_cast<std::size_t>(i)]) last = i;
    const std::uint32_t gen = NextGeneration();
    std::uint16_t* queue = fill.queue.data();
    for (int i = 0; i < last; ++i) {
        const Mover& m = in.movers[static_cast<std::size_t>(i)];
        if (!floods[static_cast<std::size_t>(i)]) continue;
        const auto otherHead = [&](int cell) {
            for (int j = 0; j < kSeatCount; ++j) {
                const Mover& o = in.movers[static_cast<std::size_t>(j)];
                if (j != i && floods[static_cast<std::size_t>(j)] && o.cell == cell) return true;
            }
            return false;
        };
        int head = 0, tail = 0;
        for (int d = 0; d < 4; ++d) {
            const int n = Step(m.cell, d);
            if (in.blocked[static_cast<std::size_t>(n)] ||
                fill.marks[static_cast<std::size_t>(n)].stamp == gen)
                continue;
            fill.marks[static_cast<std::size_t>(n)].stamp = gen;
            queue[tail++] = static_cast<std::uint16_t>(n);
        }
        while (head < tail) {
            const int cell = queue[head++];
            for (int d = 0; d < 4; ++d) {
                const int n = Step(cell, d);
                if (in.blocked[static_cast<std::size_t>(n)]) {
                    if (otherHead(n)) return false;
                    continue;
                }
                if (fill.marks[static_cast<std::size_t>(n)].stamp == gen) continue;
                fill.marks[static_cast<std::size_t>(n)].stamp = gen;
                queue[tail++] = static_cast<std::uint16_t>(n);
            }
        }
    }
    return true;
}

// Positions come back: both players of a duel search the same moves at one tick, and a tick's
// search starts where an earlier one looked. A split or a count of runnable cells is kept by a
// hash of the position: the blocked grid (a hash of the whole at the search's start, changed cell
// by cell as the search moves) and the heads.
std::uint64_t Mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
std::uint64_t CellKey(int cell) {
    return Mix(static_cast<std::uint64_t>(cell) * 0x9E3779B97F4A7C15ull + 1);
}
std::uint64_t HeadKey(int mover, int cell) {
    return Mix((static_cast<std::uint64_t>(cell) * kSeatCount + static_cast<std::uint64_t>(mover)) *
                   0xD6E8FEB86659FD93ull +
               2);
}
// Of the grid as a whole, four lanes at a time.
std::uint64_t GridHash(const std::array<std::uint8_t, kGridCells>& blocked) {
    std::uint64_t lane[4] = {1, 2, 3, 4};
    constexpr int kWords = kGridCells / 8;
    const std::uint8_t* bytes = blocked.data();
    int i = 0;
    for (; i + 4 <= kWords; i += 4)
        for (int k = 0; k < 4; ++k) {
            std::uint64_t w;
            std::memcpy(&w, bytes + (i + k) * 8, 8);
            lane[k] = (lane[k] ^ w) * 0x9E3779B97F4A7C15ull;
            lane[k] ^= lane[k] >> 29;
        }
    std::uint64_t h = Mix(lane[0]) ^ Mix(lane[1] + 1) ^ Mix(lane[2] + 2) ^ Mix(lane[3] + 3);
    for (int b = i * 8; b < kGridCells; ++b)
        h = Mix(h ^ bytes[b]);
    return h;
}

template <typename Value>
struct Kept {
    std::uint64_t key = 0;
    Value value{};
};
constexpr std::size_t kKeptSize = 2048;
std::array<Kept<Split>, kKeptSize> keptSplits;
std::array<Kept<int>, kKeptSize> keptRunnable;
std::array<Kept<bool>, kKeptSize> keptSeparated;

template <typename Value, typename Work>
Value Keep(std::array<Kept<Value>, kKeptSize>& kept, std::uint64_t key, Work work) {
    key |= 1;  // 0 marks an empty entry
    Kept<Value>& entry = kept[key % kKeptSize];
    if (entry.key != key) entry = {key, work()};
    return entry.value;
}

// Cells a player at `start` can still run through, allowing for articulation points: a part of
// the space behind a cell that cuts it off can be entered only once and never left, so of the
// parts hanging off one cell only the best counts. (Tarjan's depth-first search; per cell, `own`
// counts the cells of its part reachable without committing, `extra` the best part hanging off.)
int Runnable(const SearchInput& in, int start) {
    struct Frame {
        int cell;
        int nextDirection;
    };
    static std::array<int, kGridCells> order, low, own, extra;
    static std::array<Frame, kGridCells> stack;
    const std::uint32_t gen = NextGeneration();
    int time = 0, depth = 0;
    auto visit = [&](int cell) {
        fill.marks[static_cast<std::size_t>(cell)].stamp = gen;
        order[static_cast<std::size_t>(cell)] = low[static_cast<std::size_t>(cell)] = time++;
        own[static_cast<std::size_t>(cell)] = 1;
        extra[static_cast<std::size_t>(cell)] = 0;
        stack[static_cast<std::size_t>(depth++)] = {cell, 0};
    };
    visit(start);
    while (depth > 0) {
        Frame& top = stack[static_cast<std::size_t>(depth - 1)];
        const auto v = static_cast<std::size_t>(top.cell);
        if (top.nextDirection < 4) {
            const int n = top.cell + kNeighbourStep[top.nextDirection++];
            if (in.blocked[static_cast<std::size_t>(n)]) continue;
            if (fill.marks[static_cast<std::size_t>(n)].stamp != gen)
                visit(n);
            else
                low[v] = std::min(low[v], order[static_cast<std::size_t>(n)]);
            continue;
        }
        --depth;
        if (depth == 0) break;
        const auto parent =
            static_cast<std::size_t>(stack[static_cast<std::size_t>(depth - 1)].cell);
        low[parent] = std::min(low[parent], low[v]);
        if (low[v] >= order[parent]) {
            extra[parent] = std::max(extra[parent], own[v] + extra[v]);  // cut off at the parent
        } else {
            own[parent] += own[v];
            extra[parent] = std::max(extra[parent], extra[v]);
        }
    }
    const auto s = static_cast<std::size_t>(start);
    return own[s] + extra[s] - 1;  // the start is the head, already run through
}

// Runnable, but no more than `cap`. A simple path from the cell where Runnable's search enters
// the space counts no more cells than Runnable (a path that leaves a part through the cell
// cutting it off never comes back, and Runnable counts the whole of the part it enters and the
// best part hanging off it; from another neighbour of the head a path may run through two
// hanging parts, so it must start there), so a path of `cap` cells found by hugging walls and
// trails settles it, most often in far fewer steps than the whole count takes.
int RunnableUpTo(const SearchInput& in, int start, int cap) {
    const std::uint32_t gen = NextGeneration();
    const auto open = [&](int cell) {
        return !in.blocked[static_cast<std::size_t>(cell)] &&
               fill.marks[static_cast<std::size_t>(cell)].stamp != gen;
    };
    // The path enters the space at the first open neighbour, as the count's depth-first search
    // does, and backs up from a dead end, a cell already tried staying out of it: a depth-first
    // search of its own, given so many cells before the whole count is made instead.
    std::uint16_t* path = fill.queue.data();
    int length = 0, tried = 0;
    for (int d = 0; d < 4 && length == 0; ++d)
        if (open(Step(start, d))) {
            path[length++] = static_cast<std::uint16_t>(Step(start, d));
            fill.marks[static_cast<std::size_t>(path[0])].stamp = gen;
        }
    const int budget = 4 * cap;
    while (length > 0 && length < cap && tried < budget) {
        // To the open neighbour with the fewest open neighbours of its own, but not into a dead
        // end while there is a way on.
        const int at = path[length - 1];
        int next = -1, fewest = 5;
        for (int d = 0; d < 4; ++d) {
            const int n = Step(at, d);
            if (!open(n)) continue;
            int ways = 0;
            for (int e = 0; e < 4; ++e)
                ways += open(Step(n, e)) ? 1 : 0;
            if (ways == 0) ways = 4;
            if (ways < fewest) {
                fewest = ways;
                next = n;
            }
        }
        if (next < 0) {
            --length;
            continue;
        }
        fill.marks[static_cast<std::size_t>(next)].stamp = gen;
        path[length++] = static_cast<std::uint16_t>(next);
        ++tried;
    }
    if (length >= cap) return cap;
    return std::min(Runnable(in, start), cap);
}

struct Searcher {
    SearchInput& in;
    int opponent;
    bool apart = false;
    std::uint64_t hash = 0;  // of the position: see Keep

    int Score() {
        // Apart, nobody can take my space any more: what counts is how much of it I can use.
        if (apart) {
            const int start = in.movers[static_cast<std::size_t>(in.me)].cell;
            return Keep(keptRunnable, hash ^ CellKey(start) * 3 ^ Mix(in.cellCap + 11),
                        [&] { return RunnableUpTo(in, start, in.cellCap); });
        }
        if (in.squeezes) return Squeezed(Keep(keptSplits, hash, [&] { return Voronoi(in); }));
        // Here only the capped counts matter.
        const Split split =
            Keep(keptSplits, in.cellCap < kGridCells ? hash ^ Mix(in.cellCap + 7) : hash,
                 [&] { return Voronoi(in, in.cellCap); });
        int best = 0;
        for (int i = 0; i < kSeatCount; ++i)
            if (i != in.me && in.movers[static_cast<std::size_t>(i)].alive)
                best =
                    std::max(best, std::min(split.cells[static_cast<std::size_t>(i)], in.cellCap));
        return std::min(split.cells[static_cast<std::size_t>(in.me)], in.cellCap) - best;
    }

    // Who outlasts whom until the wipe first; then, as that ties while both have room, the
    // uncapped split, so that it keeps taking space from the opponent, and it does not close a
    // separation that leaves the opponent enough to see the wipe.
    int Squeezed(const Split& split) const {
        int theirs = 0;
        for (int i = 0; i < kSeatCount; ++i)
            if (i != in.me && in.movers[static_cast<std::size_t>(i)].alive)
                theirs = std::max(theirs, split.cells[static_cast<std::size_t>(i)]);
        const int mine = split.cells[static_cast<std::size_t>(in.me)];
        const int capped = std::min(mine, in.cellCap) - std::min(theirs, in.theirCap);
        int uncapped = mine - theirs;
        if (!split.contact && theirs >= in.theirCap) uncapped -= kSealedCost;
        return capped * kSqueezeScale + uncapped;
    }

    // One mover's step; calls `then` with the cell entered, or returns `blockedScore` at once.
    template <typename Then>
    int Move(int who, int d, int blockedScore, Then then) {
        Mover& m = in.movers[static_cast<std::size_t>(who)];
        const int n = Step(m.cell, d);
        if (in.blocked[static_cast<std::size_t>(n)]) return blockedScore;
        const Mover saved = m;
        const std::uint64_t savedHash = hash;
        in.blocked[static_cast<std::size_t>(n)] = 1;
        hash ^= CellKey(n) ^ HeadKey(who, m.cell) ^ HeadKey(who, n);
        m.cell = n;
        m.heading = static_cast<Heading>(d);
        const int v = then();
        m = saved;
        hash = savedHash;
        in.blocked[static_cast<std::size_t>(n)] = 0;
        return v;
    }

    int Mine(int rounds, int alpha, int beta) {
        const Mover& me = in.movers[static_cast<std::size_t>(in.me)];
        int best = kLoss - 1;
        for (int d : Order(me.heading)) {
            const int v = Move(in.me, d, kLoss, [&] {
                return opponent < 0 || rounds == 0 ? Score() : Theirs(rounds, alpha, beta);
            });
            best = std::max(best, v);
            alpha = std::max(alpha, v);
            if (alpha >= beta) break;
        }
        return best;
    }

    int Theirs(int rounds, int alpha, int beta) {
        const Mover& them = in.movers[static_cast<std::size_t>(opponent)];
        const int myCell = in.movers[static_cast<std::size_t>(in.me)].cell;
        int best = kWin + 1;
        for (int d : Order(them.heading)) {
            const int target = Step(them.cell, d);
            int v;
            if (target == myCell)
                v = kBothCrash;  // head to head
            else
                v = Move(opponent, d, kWin,
                         [&] { return rounds <= 1 ? Score() : Mine(rounds - 1, alpha, beta); });
            best = std::min(best, v);
            beta = std::min(beta, v);
            if (alpha >= beta) break;
        }
        return best;
    }

    // Straight on first: it is the likeliest move and the cheapest to keep.
    static std::array<int, 3> Order(Heading h) {
        if (h == kUp || h == kDown) return {h, kLeft, kRight};
        return {h, kUp, kDown};
    }
};

// The alive opponent nearest to me, by steps on the grid.
int NearestOpponent(const SearchInput& in) {
    const int mx = in.movers[static_cast<std::size_t>(in.me)].cell % kGridWidth;
    const int my = in.movers[static_cast<std::size_t>(in.me)].cell / kGridWidth;
    int best = -1, bestDistance = std::numeric_limits<int>::max();
    for (int i = 0; i < kSeatCount; ++i) {
        const Mover& m = in.movers[static_cast<std::size_t>(i)];
        if (i == in.me || !m.alive) continue;
        const int d = std::abs(m.cell % kGridWidth - mx) + std::abs(m.cell / kGridWidth - my);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

}  // namespace

SearchResult Search(SearchInput& input, std::span<const Heading> allowed) {
    SearchResult result;
    std::uint64_t hash = GridHash(input.blocked);
    for (int i = 0; i < kSeatCount; ++i) {
        const Mover& m = input.movers[static_cast<std::size_t>(i)];
        if (m.alive) hash ^= HeadKey(i, m.cell);
    }
    // Whether anyone can reach my space matters only to a look-ahead with an opponent in it.
    if (input.rounds > 0 || input.capApart)
        result.separated = Keep(keptSeparated, hash, [&] { return Separated(input); });
    const int cap = input.cellCap;
    if (input.capApart && !result.separated && !input.squeezes) input.cellCap = kGridCells;
    Searcher searcher{input, result.separated ? -1 : NearestOpponent(input), result.separated,
                      hash};
    if (searcher.opponent >= 0 && input.rounds > 0) {
        // Looking far ahead pays only at close quarters; it costs the most.
        const Mover& a = input.movers[static_cast<std::size_t>(input.me)];
        const Mover& b = input.movers[static_cast<std::size_t>(searcher.opponent)];
        const int apart = std::abs(a.cell % kGridWidth - b.cell % kGridWidth) +
                          std::abs(a.cell / kGridWidth - b.cell / kGridWidth);
        int running = 0;
        for (const Mover& m : input.movers)
            running += m.alive ? 1 : 0;
        if (apart > kCloseQuarters || running <= 2) input.rounds = std::min(input.rounds, 1);
        if (apart > kFarApart) input.rounds = 0;
    }
    int best = kLoss - 1;
    std::size_t index = 0;
    for (Heading h : allowed) {
        const int v = searcher.Move(input.me, h, kLoss, [&] {
            return searcher.opponent < 0 || input.rounds == 0
                       ? searcher.Score()
                       : searcher.Theirs(input.rounds, best - input.margin - 1, kWin + 1);
        });
        if (index < result.scores.size()) result.scores[index++] = v;
        if (v > best) {
            best = v;
            result.heading = h;
        }
    }
    result.score = best;
    result.found = best > kLoss;
    input.cellCap = cap;
    return result;
}

std::uint64_t ScoredPositions() {
    return fill.scored;
}

}  // namespace seats
