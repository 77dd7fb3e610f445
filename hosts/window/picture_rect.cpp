#include "hosts/window/picture_rect.h"

#include <algorithm>

namespace window {
namespace {

constexpr int kNativeWidth = 640;
constexpr int kNativeHeight = 480;

// Room left for the window's title bar and frame, which the usable desktop size still includes.
constexpr int kDecorationHeight = 48;
constexpr int kDecorationWidth = 16;

// Largest 4:3 size within the given one.
Rect FitFourByThree(int width, int height) {
    int w = std::min(width, height * 4 / 3);
    int h = w * 3 / 4;
    return {0, 0, w, h};
}

}  // namespace

Rect PictureRect(int outputWidth, int outputHeight) {
    if (outputWidth <= 0 || outputHeight <= 0) return {};
    Rect fit = FitFourByThree(outputWidth, outputHeight);
    // Whole multiples keep every source pixel the same size; take one unless it leaves the
    // picture much smaller than the window allows.
    int factor = std::min(outputWidth / kNativeWidth, outputHeight / kNativeHeight);
    if (factor >= 1 && factor * kNativeHeight * 100 >= fit.height * 85) {
        fit = {0, 0, factor * kNativeWidth, factor * kNativeHeight};
    }
    fit.x = (outputWidth - fit.width) / 2;
    fit.y = (outputHeight - fit.height) / 2;
    return fit;
}

Rect DefaultWindowSize(int desktopWidth, int desktopHeight) {
    int width = desktopWidth - kDecorationWidth;
    int height = desktopHeight - kDecorationHeight;
    if (width >= 2 * kNativeWidth && height >= 2 * kNativeHeight) {
        return {0, 0, 2 * kNativeWidth, 2 * kNativeHeight};
    }
    const Rect minimum = MinimumWindowSize(desktopWidth, desktopHeight);
    Rect fit = FitFourByThree(std::max(width, minimum.width), std::max(height, minimum.height));
    return fit;
}

Rect MinimumWindowSize(int desktopWidth, int desktopHeight) {
    return {0, 0, std::max(1, std::min(kNativeWidth, desktopWidth)),
            std::max(1, std::min(kNativeHeight, desktopHeight))};
}

}  // namespace window
