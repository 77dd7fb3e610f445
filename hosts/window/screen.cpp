#include "hosts/window/screen.h"

#include "hosts/window/icon.h"
#include "hosts/window/picture_rect.h"

namespace window {
namespace {

static_assert(sizeof(pc::Rgb) == 3, "pictures are uploaded as packed 24-bit pixels");

constexpr const char* kTitle = "BrimVOLT";

SDL_Rect ToSdl(Rect r) {
    return {r.x, r.y, r.width, r.height};
}

Rect OpeningSize() {
    SDL_Rect usable{0, 0, 1280, 1024};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
    return DefaultWindowSize(usable.w, usable.h);
}

}  // namespace

bool OpenScreen(Screen& screen, std::string& error) {
    const Rect size = OpeningSize();
    screen.window =
        SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width,
                         size.height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (screen.window == nullptr) {
        error = SDL_GetError();
        return false;
    }
    SetIcon(screen.window);
    SDL_SetWindowMinimumSize(screen.window, 320, 240);
    screen.renderer = SDL_CreateRenderer(screen.window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (screen.renderer == nullptr) screen.renderer = SDL_CreateRenderer(screen.window, -1, 0);
    if (screen.renderer == nullptr) {
        error = SDL_GetError();
        SDL_DestroyWindow(screen.window);
        screen.window = nullptr;
        return false;
    }
    return true;
}

void CloseScreen(Screen& screen) {
    if (screen.texture != nullptr) SDL_DestroyTexture(screen.texture);
    if (screen.renderer != nullptr) SDL_DestroyRenderer(screen.renderer);
    if (screen.window != nullptr) SDL_DestroyWindow(screen.window);
    screen = {};
}

void ScanOutToScreen(Screen& screen, const pc::Video& video, bool cursorOn) {
    pc::ScanOut(video, screen.picture, cursorOn);
    const pc::Picture& picture = screen.picture;
    if (picture.width <= 0 || picture.height <= 0) return;
    if (screen.texture == nullptr || screen.textureWidth != picture.width ||
        screen.textureHeight != picture.height) {
        if (screen.texture != nullptr) SDL_DestroyTexture(screen.texture);
        screen.texture =
            SDL_CreateTexture(screen.renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                              picture.width, picture.height);
        if (screen.texture == nullptr) return;
        SDL_SetTextureScaleMode(screen.texture, SDL_ScaleModeNearest);
        screen.textureWidth = picture.width;
        screen.textureHeight = picture.height;
    }
    SDL_UpdateTexture(screen.texture, nullptr, picture.pixels.data(), picture.width * 3);
}

void Present(Screen& screen) {
    int width = 0, height = 0;
    SDL_GetRendererOutputSize(screen.renderer, &width, &height);
    SDL_SetRenderDrawColor(screen.renderer, 0, 0, 0, 255);
    SDL_RenderClear(screen.renderer);
    if (screen.texture != nullptr) {
        // Text modes make a 640x400 picture; like a monitor, it fills the same 4:3 area.
        const SDL_Rect target = ToSdl(PictureRect(width, height));
        SDL_RenderCopy(screen.renderer, screen.texture, nullptr, &target);
    }
    SDL_RenderPresent(screen.renderer);
}

void ToggleFullscreen(Screen& screen) {
    const bool fullscreen = SDL_GetWindowFlags(screen.window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(screen.window, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    SDL_ShowCursor(fullscreen ? SDL_ENABLE : SDL_DISABLE);
}

}  // namespace window
