#include "seats/bot.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include "seats/approach.h"
#include "seats/pixel_fill.h"
#include "seats/search.h"

namespace seats {

namespace {

// The yardstick turns about once in this many ticks.
constexpr int kRandomTurnOdds = 24;
// Pixels a fill counts at most for each heading it weighs.
constexpr int kFillLimit = 6000;

std::uint64_t NextRandom(std::uint64_t& state) {
    // splitmix64
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
int RandomBelow(std::uint64_t& state, int n) {
    return static_cast<int>(NextRandom(state) % static_cast<std::uint64_t>(n));
}

std::array<Heading, 3> Choices(Heading h) {
    if (h == kUp || h == kDown) return {h, kLeft, kRight};
    return {h, kUp, kDown};
}

// Ticks until a head going `d` leaves its cell.
int TicksToLeaveCell(const Head& head, Heading d) {
    const int offset = d == kUp     ? head.y % kCell
                       : d == kDown ? kCell - 1 - head.y % kCell
                       : d == kLeft ? head.x % kCell
                                    : kCell - 1 - head.x % kCell;
    return offset / head.speed + 1;
}

int OthersRunning(const ArenaView& view, int seat) {
    int count = 0;
    for (int s = 0; s < kSeatCount; ++s) {
        const SeenCycle& t = view.cycles[static_cast<std::size_t>(s)];
        if (s != seat - 1 && t.seen && t.alive) ++count;
    }
    return count;
}

Heading Plan(Bot& bot, const ArenaView& view, const pc::Video& video, const Head& head,
             const std::vector<Heading>& safe) {
    const Traits& traits = RowOf(bot.level).traits;
    static SearchInput in;  // large: kept off the stack
    in.blocked = view.blocked;
    for (int s = 0; s < kSeatCount; ++s) {
        const SeenCycle& t = view.cycles[static_cast<std::size_t>(s)];
        Mover& m = in.movers[static_cast<std::size_t>(s)];
        m.alive = t.seen && t.alive && OnScreen(t.x, t.y);
        m.cell = m.alive ? CellOf(t.x, t.y) : 0;
        m.heading = t.heading;
    }
    Mover& me = in.movers[static_cast<std::size_t>(bot.seat - 1)];
    me.cell = CellOf(head.x, head.y);
    me.heading = head.heading;
    for (const Mover& m : in.movers)
        if (m.alive) in.blocked[static_cast<std::size_t>(m.cell)] = 1;
    in.me = bot.seat - 1;
    in.rounds = traits.rounds;
    in.margin = traits.margin;
    const int ticksLeft = kWipePeriod - view.ticksSinceWipe;
    in.cellCap = ticksLeft * head.speed / kCell + 2;
    in.capApart = traits.rushes;  // while it races, every cell it takes from the others counts
    in.squeezes = traits.squeezes;
    in.theirCap = ticksLeft / kCell + 2;  // an opponent that slows down needs no more
    const SearchResult result = Search(in, safe);
    bot.apart = result.separated;
    bot.roomy = result.separated && result.found && result.score >= in.cellCap;
    if (!result.found) {
        // The grid sees no way on; pixel by pixel there may still be room.
        const FillChoice fill = ChooseByFill(video, head, safe, kFillLimit);
        return fill.found ? fill.heading : safe.front();
    }
    // Among headings as good as the best, the seed picks: matches differ from seed to seed. Now
    // and then it errs, to any heading that does not run into a wall or trail at once.
    const bool err = RandomBelow(bot.random, 1000) < traits.errorPerMille;
    std::array<Heading, 3> good{};
    int count = 0;
    for (std::size_t i = 0; i < safe.size(); ++i)
        if (err ? result.scores[i] > kLoss : result.scores[i] >= result.score - traits.margin)
            good[static_cast<std::size_t>(count++)] = safe[i];
    if (count <= 1) return result.heading;
    // Apart, every heading that leaves it the cells it needs until the wipe is as good, and a
    // random pick among them winds its trail about its own space: near the wipe, when it needs
    // few cells and the grid counts them tightly, that litter shuts it in (most of the matches
    // hard lost to a careful player were lost so). It keeps straight on then, turning when straight
    // on falls short.
    if (traits.keepsStraight && result.separated && !err &&
        std::find(good.begin(), good.begin() + count, head.heading) != good.begin() + count)
        return head.heading;
    return good[static_cast<std::size_t>(RandomBelow(bot.random, count))];
}

// Ticks between two maps of the way to a rival.
constexpr int kMapEvery = 16;
// Computer players alone play careful matches out after this many ticks.
constexpr std::uint64_t kPlayOutAfter = 2 * kWipePeriod;
// A cycle on two-part keys turns a tick later than the others, and in a fight at close range
// that tick is lost: it joins the play-out this much later. (Among four hard players, joining at
// once it won one match in seven; never joining, three in five.)
constexpr std::uint64_t kTwoPartHoldBack = 1700;

// Between two careful players of one strength nobody can shut the other in: a period's trails
// are a few thousand pixels of an arena of 290,000, and any trail of one pixel can be jumped at
// speed 2. Two computer players alone would run on for ever, so after a while hard seeks out its
// nearest rival, through the gaps of fast trails that the grid takes for walls, and fights it at
// close range: a risk a careful player avoids, taken alike on both sides. The heading to take.
std::optional<Heading> PlayOut(Bot& bot, const ArenaView& view, const pc::Video& video,
                               const Head& head, int queued) {
    if (bot.level != Level::Hard || !bot.amongEquals || !bot.roomy ||
        view.tick < kPlayOutAfter + (HasExtendedKeys(bot.seat) ? kTwoPartHoldBack : 0))
        return std::nullopt;
    // The nearest rival, by the pixels between the heads.
    int rival = 0, apart = 0;
    for (int s = 1; s <= kSeatCount; ++s) {
        const SeenCycle& t = view.cycles[static_cast<std::size_t>(s - 1)];
        const int d = std::abs(t.x - head.x) + std::abs(t.y - head.y);
        if (s != bot.seat && t.seen && t.alive && (rival == 0 || d < apart)) {
            rival = s;
            apart = d;
        }
    }
    if (rival == 0) return std::nullopt;
    if (view.tick >= bot.nextMap || rival != bot.mapRival) {
        const SeenCycle& t = view.cycles[static_cast<std::size_t>(rival - 1)];
        MapDistancesFrom(bot.seat, video, t.x, t.y);
        bot.nextMap = view.tick + kMapEvery;
        bot.mapRival = rival;
    }
    std::optional<Heading> best;
    std::uint16_t nearest = kUnreached;
    for (Heading d : Choices(head.heading)) {
        const std::uint16_t distance =
            DistanceTo(bot.seat, head.x + kDx[d] * head.speed, head.y + kDy[d] * head.speed);
        if (distance < nearest && SafeFor(video, head, d, 2 + queued)) {
            nearest = distance;
            best = d;
        }
    }
    return best;
}

}  // namespace

Bot MakeBot(int seat, Level level, std::uint64_t seed) {
    Bot bot;
    bot.seat = seat;
    bot.level = level;
    bot.random = seed * 0x100000001B3ull + static_cast<std::uint64_t>(seat) * 0x9E37ull +
                 static_cast<std::uint64_t>(level);
    NextRandom(bot.random);
    return bot;
}

std::optional<Control> Decide(Bot& bot, const ArenaView& view, const pc::Video& video, int queued) {
    if (view.tick < bot.lastTick) {
        // A new match: nothing planned carries over.
        bot.nextLook = bot.busyUntil = bot.nextMap = 0;
        bot.plannedCell = -1;
        bot.wantSet = false;
    }
    bot.lastTick = view.tick;

    const SeenCycle& cycle = view.cycles[static_cast<std::size_t>(bot.seat - 1)];
    if (!cycle.seen || !cycle.alive || view.tick < bot.busyUntil) return std::nullopt;

    // A key pressed now steers the next tick, or for a cycle on extended keys the one after.
    Head head{cycle.x, cycle.y, cycle.heading, cycle.speed};
    if (HasExtendedKeys(bot.seat)) {
        head.x += kDx[head.heading] * head.speed;
        head.y += kDy[head.heading] * head.speed;
        if (Deadly(video, head.x, head.y)) return std::nullopt;  // nothing can save it now
    }
    const auto choices = Choices(head.heading);

    if (bot.level == Level::Random) {
        if (RandomBelow(bot.random, kRandomTurnOdds) != 0) return std::nullopt;
        return ControlFor(choices[static_cast<std::size_t>(1 + RandomBelow(bot.random, 2))]);
    }

    const Traits& traits = RowOf(bot.level).traits;
    // It thinks ahead only now and then (its reaction time), but, as a person would, it always
    // swerves from what is right in front of it.
    const bool looks = view.tick >= bot.nextLook;
    if (looks)
        bot.nextLook =
            view.tick + 1 + static_cast<std::uint64_t>(RandomBelow(bot.random, traits.lookEvery));
    const int cell = CellOf(head.x, head.y);
    // A key may wait `queued` ticks for its turn, the cycle going straight on meanwhile: it
    // swerves early enough for that.
    const bool straightSafe = SafeFor(video, head, head.heading, 2 + queued);
    const bool wantUnsafe = bot.wantSet && !SafeFor(video, head, bot.want, 1);
    if ((looks && cell != bot.plannedCell) || !straightSafe || wantUnsafe) {
        // After a turn its next key acts only when this one has: a cycle on two-part keys runs
        // two pixels on the new heading before it can turn again.
        const int run = HasExtendedKeys(bot.seat) ? 2 : 1;
        std::vector<Heading> safe;
        for (Heading d : choices)
            if (SafeFor(video, head, d,
                        std::max(TicksToLeaveCell(head, d), d == head.heading ? 1 : run)))
                safe.push_back(d);
        if (safe.empty())
            for (Heading d : choices)
                if (SafeFor(video, head, d, 1)) safe.push_back(d);
        if (safe.empty() && !HasExtendedKeys(bot.seat) && head.speed == 1) {
            // Walled in: at speed 2 the next pixel is skipped, so a one-pixel trail ahead can
            // still be jumped. The fast key read this tick moves the cycle two pixels now.
            Head fast = head;
            fast.speed = 2;
            if (SafeFor(video, fast, head.heading, 1)) {
                bot.wantSet = false;
                bot.plannedCell = -1;
                return Control::Fast;
            }
        }
        if (!safe.empty()) {
            bot.want = Plan(bot, view, video, head, safe);
            bot.wantSet = true;
            bot.plannedCell = cell;
        }
    }
    // It races only in a duel: among several players the speed costs it more than the space wins.
    int speed = traits.rushes && !bot.apart && OthersRunning(view, bot.seat) == 1 ? 2 : 1;
    if (const auto way = PlayOut(bot, view, video, head, queued)) {
        bot.want = *way;
        bot.wantSet = true;
        bot.plannedCell = cell;
        speed = 2;
    }
    if (bot.wantSet && bot.want != head.heading && bot.want != Reverse(head.heading))
        return ControlFor(bot.want);
    if (cycle.speed != speed) return speed == 2 ? Control::Fast : Control::Slow;
    return std::nullopt;
}

void NotePressed(Bot& bot, const ArenaView& view) {
    bot.busyUntil = view.tick + (HasExtendedKeys(bot.seat) ? 2 : 1);
}

}  // namespace seats
