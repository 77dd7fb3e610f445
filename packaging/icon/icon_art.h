// The program's icon: a small arena at the start of a four-player match, drawn in the game's own
// sixteen colours. Both the window and the icon files made at build time are drawn from it.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace icon {

inline constexpr int kArtSize = 16;

// One character a pixel: '.' black, 'W' white (the walls and player 1), 'b' light blue
// (player 2), 'y' yellow (player 3), 'r' light red (player 4), '1' blue and '2' green (the
// progress bars above the top wall).
inline constexpr std::array<std::string_view, kArtSize> kArt = {
    "W11111111111111W", "W222222........W", "WWWWWWWWWWWWWWWW", "W......y.r.....W",
    "W......y.r.....W", "W..yyyyy.rrrr..W", "W..y........r..W", "W..y........r..W",
    "W..y...........W", "W...........b..W", "W...........b..W", "W..W........b..W",
    "W..W........b..W", "W..WWWWW.bbbb..W", "W......W.b.....W", "WWWWWWWWWWWWWWWW",
};

// The colour index (as in the game's palette) of an art character; -1 for none.
constexpr int ColourIndexOf(char pixel) {
    switch (pixel) {
        case '.':
            return 0;
        case '1':
            return 1;
        case '2':
            return 2;
        case 'b':
            return 9;
        case 'r':
            return 12;
        case 'y':
            return 14;
        case 'W':
            return 15;
        default:
            return -1;
    }
}

constexpr bool ArtIsWhole() {
    for (std::string_view row : kArt) {
        if (static_cast<int>(row.size()) != kArtSize) return false;
        for (char pixel : row)
            if (ColourIndexOf(pixel) < 0) return false;
    }
    return true;
}
static_assert(ArtIsWhole(), "every row of the icon holds kArtSize known colours");

}  // namespace icon
