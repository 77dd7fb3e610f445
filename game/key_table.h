// The match keys: which character steers which cycle, and how.
#pragma once

#include <array>
#include <cstdint>

enum class KeyEffect : std::uint8_t { TurnUp, TurnDown, TurnRight, TurnLeft, Fast, Slow };

struct MatchKey {
    char character;
    std::uint8_t cycle;  // 0 is cycle 1
    KeyEffect effect;
};

// Cycle 3's keys are the scan codes of the arrows, Insert and Page Up, which the console hands
// out as a second character after a 0; capitals H, P, M, K, R and I are the same characters.
// clang-format off
inline constexpr auto kMatchKeys = std::to_array<MatchKey>({
    // cycle 1
    {'e', 0, KeyEffect::TurnUp},
    {'E', 0, KeyEffect::TurnUp},
    {'d', 0, KeyEffect::TurnDown},
    {'f', 0, KeyEffect::TurnRight},
    {'s', 0, KeyEffect::TurnLeft},
    {'q', 0, KeyEffect::Fast},
    {'a', 0, KeyEffect::Slow},
    // cycle 2
    {'8', 1, KeyEffect::TurnUp},
    {'5', 1, KeyEffect::TurnDown},
    {'6', 1, KeyEffect::TurnRight},
    {'4', 1, KeyEffect::TurnLeft},
    {'0', 1, KeyEffect::Fast},
    {'.', 1, KeyEffect::Slow},
    // cycle 3
    {'H', 2, KeyEffect::TurnUp},
    {'P', 2, KeyEffect::TurnDown},
    {'M', 2, KeyEffect::TurnRight},
    {'K', 2, KeyEffect::TurnLeft},
    {'R', 2, KeyEffect::Fast},
    {'I', 2, KeyEffect::Slow},
    // cycle 4
    {'i', 3, KeyEffect::TurnUp},
    {'k', 3, KeyEffect::TurnDown},
    {'l', 3, KeyEffect::TurnRight},
    {'j', 3, KeyEffect::TurnLeft},
    {'m', 3, KeyEffect::Fast},
    {',', 3, KeyEffect::Slow},
});
// clang-format on

// Applies the key table entry for `character`, if any, to its cycle. A turn that would send the
// cycle back over its own trail is refused. Every other character changes nothing.
void ApplyMatchKey(char character);
