/*
 * Turns one typed character into a change of heading or speed for one cycle, by a case-sensitive
 * search of the key table; the position changes only when the tick later advances the cycles.
 */
#include "game/key_table.h"

#include "game/state.h"

namespace {

struct Turn {
    Heading to;
    Heading refusedWhile;  // the opposite heading: turning to it would reverse onto the trail
};

// The default branch stands for TurnLeft, so Fast and Slow must be handled before this is called.
constexpr Turn TurnFor(KeyEffect effect) {
    switch (effect) {
        case KeyEffect::TurnUp:
            return {Heading::Up, Heading::Down};
        case KeyEffect::TurnDown:
            return {Heading::Down, Heading::Up};
        case KeyEffect::TurnRight:
            return {Heading::Right, Heading::Left};
        default:
            return {Heading::Left, Heading::Right};
    }
}

}  // namespace

void ApplyMatchKey(char character) {
    for (const MatchKey& key : kMatchKeys) {
        if (key.character != character) continue;
        Cycle& cycle = cycles[key.cycle];
        if (key.effect == KeyEffect::Fast) {
            cycle.speed = 2;
        } else if (key.effect == KeyEffect::Slow) {
            cycle.speed = 1;
        } else if (Turn turn = TurnFor(key.effect); cycle.heading != turn.refusedWhile) {
            cycle.heading = turn.to;
        }
        return;
    }
}
