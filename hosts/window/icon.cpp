#include "hosts/window/icon.h"

#include <array>
#include <cstdint>

#include "packaging/icon/icon_art.h"
#include "platform/devices/video.h"

namespace window {
namespace {

// Window managers scale the icon down for title bars and task lists; four pixels a pixel of art
// stays sharp at the common sizes.
constexpr int kScale = 4;
constexpr int kSize = icon::kArtSize * kScale;

}  // namespace

void SetIcon(SDL_Window* window) {
    static std::array<std::uint8_t, kSize * kSize * 3> pixels;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const char art = icon::kArt[static_cast<std::size_t>(y / kScale)]
                                       [static_cast<std::size_t>(x / kScale)];
            const pc::Rgb colour =
                pc::kDefaultPalette[static_cast<std::size_t>(icon::ColourIndexOf(art))];
            const std::size_t at = static_cast<std::size_t>((y * kSize + x) * 3);
            pixels[at] = colour.r;
            pixels[at + 1] = colour.g;
            pixels[at + 2] = colour.b;
        }
    }
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), kSize, kSize, 24,
                                                              kSize * 3, SDL_PIXELFORMAT_RGB24);
    if (surface == nullptr) return;  // a window without an icon is still the game
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
}

}  // namespace window
