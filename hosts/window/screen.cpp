#include "hosts/window/screen.h"

#include <algorithm>
#include <cstring>

#include "hosts/window/icon.h"
#include "hosts/window/notice.h"

namespace window {
namespace {

constexpr const char* kTitle = "BrimVOLT";

// Bands of changed rows closer than this are sent as one rectangle.
constexpr int kBandGap = 4;
// More rectangles than this are sent as the whole picture.
constexpr int kMaxRects = 48;

Rect DesktopSize() {
    // The starting values are what remains if both queries fail. DefaultWindowSize then gets
    // 1280x1024 and opens a 1264x948 window.
    SDL_Rect usable{0, 0, 1280, 1024};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
    return {0, 0, usable.w, usable.h};
}

// Nearest neighbour: surface position `d` of `count` shows native position
// ((2d + 1) * native) / (2 * count), the native pixel under the centre of the surface pixel.
int SourceOf(int d, int native, int count) {
    // Spreading 4 native pixels over 6 surface positions gives 0, 1, 1, 2, 3, 3. For d below count
    // the result stays below native, and the long long factors keep the products from overflowing
    // int.
    return static_cast<int>((2LL * d + 1) * native / (2LL * count));
}

// Builds the lookup tables for the present target and picture size; a change to either makes them
// wrong until this runs again.
void Map(Screen& screen) {
    const pc::Picture& p = screen.picture;
    const Rect& t = screen.target;
    // Filling with the target size also sets the extra last entry, so native columns [x0, x1)
    // cover surface columns [firstColumn[x0], firstColumn[x1]) even when x1 is the picture width.
    screen.firstColumn.assign(static_cast<std::size_t>(p.width + 1), t.width);
    screen.firstRow.assign(static_cast<std::size_t>(p.height + 1), t.height);
    screen.sourceColumn.resize(static_cast<std::size_t>(t.width));
    // Counts down so that the last write for a native column is the smallest surface column
    // showing it.
    for (int d = t.width - 1; d >= 0; --d) {
        const int source = SourceOf(d, p.width, t.width);
        screen.sourceColumn[static_cast<std::size_t>(d)] = source;
        screen.firstColumn[static_cast<std::size_t>(source)] = d;
    }
    for (int d = t.height - 1; d >= 0; --d)
        screen.firstRow[static_cast<std::size_t>(SourceOf(d, p.height, t.height))] = d;
    // A native pixel too narrow to get a surface pixel of its own starts where the next one does.
    for (int x = p.width - 1; x >= 0; --x)
        screen.firstColumn[static_cast<std::size_t>(x)] =
            std::min(screen.firstColumn[static_cast<std::size_t>(x)],
                     screen.firstColumn[static_cast<std::size_t>(x + 1)]);
    // Sweeps backwards so that a skipped row inherits the start of the next one. With 4 native
    // rows on 2 surface rows, only rows 1 and 3 are shown: 2,0,2,1,2 becomes 0,0,1,1,2, which
    // leaves rows 0 and 2 with empty ranges.
    for (int y = p.height - 1; y >= 0; --y)
        screen.firstRow[static_cast<std::size_t>(y)] =
            std::min(screen.firstRow[static_cast<std::size_t>(y)],
                     screen.firstRow[static_cast<std::size_t>(y + 1)]);
}

Uint32 SurfaceColour(const SDL_PixelFormat* format, pc::Rgb c) {
    return SDL_MapRGB(format, c.r, c.g, c.b);
}

// Scales the native rectangle of rows [y0, y1) and columns [x0, x1) into the surface; returns the
// surface rectangle it covered.
SDL_Rect Scale(Screen& screen, int x0, int x1, int y0, int y1) {
    SDL_Surface* s = screen.surface;
    const pc::Picture& p = screen.picture;
    const Rect& t = screen.target;
    const int d0 = screen.firstColumn[static_cast<std::size_t>(x0)];
    const int d1 = screen.firstColumn[static_cast<std::size_t>(x1)];
    const int r0 = screen.firstRow[static_cast<std::size_t>(y0)];
    const int r1 = screen.firstRow[static_cast<std::size_t>(y1)];
    const int bytes = s->format->BytesPerPixel;
    // The sixteen colours come back again and again: remember the last one mapped.
    pc::Rgb lastRgb{0, 0, 0};
    Uint32 lastPixel = SurfaceColour(s->format, lastRgb);
    int previousSource = -1;
    Uint8* previousLine = nullptr;
    for (int r = r0; r < r1; ++r) {
        Uint8* line = static_cast<Uint8*>(s->pixels) +
                      static_cast<std::ptrdiff_t>(t.y + r) * s->pitch +
                      static_cast<std::ptrdiff_t>(t.x + d0) * bytes;
        const int source = SourceOf(r, p.height, t.height);
        if (source == previousSource && previousLine != nullptr) {
            std::memcpy(line, previousLine, static_cast<std::size_t>((d1 - d0) * bytes));
            continue;
        }
        const pc::Rgb* row = &p.pixels[static_cast<std::size_t>(source * p.width)];
        for (int d = d0; d < d1; ++d) {
            const pc::Rgb c = row[screen.sourceColumn[static_cast<std::size_t>(d)]];
            if (!(c == lastRgb)) {
                lastRgb = c;
                lastPixel = SurfaceColour(s->format, c);
            }
            Uint8* at = line + static_cast<std::ptrdiff_t>(d - d0) * bytes;
            if (bytes == 4)
                std::memcpy(at, &lastPixel, 4);
            else if (bytes == 2)
                *reinterpret_cast<Uint16*>(at) = static_cast<Uint16>(lastPixel);
            else
                std::memcpy(at, &lastPixel, static_cast<std::size_t>(bytes));  // little-endian 24
        }
        previousSource = source;
        previousLine = line;
    }
    return {t.x + d0, t.y + r0, d1 - d0, r1 - r0};
}

// Fetches the window's surface when there is none. A newly fetched one does not hold the picture
// yet, hence the stale mark that forces a full draw.
bool Prepare(Screen& screen) {
    if (screen.surface == nullptr) {
        screen.surface = SDL_GetWindowSurface(screen.window);
        if (screen.surface == nullptr) return false;
        screen.stale = true;
    }
    return true;
}

// The window's own boxes, over the picture: the banner, the lobby, the notice.
void DrawNoticeOver(Screen& screen) {
    const Rect& t = screen.target;
    const SDL_Rect area{t.x, t.y, t.width, t.height};
    DrawTextBox(screen.surface, area, screen.banner);
    DrawTextBox(screen.surface, area, screen.lobby);
    screen.noticeBox = {0, 0, 0, 0};
    if (screen.notice.empty()) return;
    screen.noticeBox = DrawNotice(screen.surface, area, screen.notice);
}

// The boxes a picture drawn over them hides.
bool UnderChrome(const Screen& screen, const SDL_Rect& rect) {
    return SDL_HasIntersection(&rect, &screen.noticeBox) ||
           SDL_HasIntersection(&rect, &screen.banner.box) ||
           SDL_HasIntersection(&rect, &screen.lobby.box);
}

// The order matters: ScanOut settles the picture size and PictureRect the target, Map needs both,
// and Scale needs Map's tables. The notice goes on after the picture, and the finished surface is
// sent last.
void DrawAll(Screen& screen, const pc::Video& video, bool cursorOn) {
    pc::ScanOut(video, screen.picture, cursorOn);
    screen.target = PictureRect(screen.surface->w, screen.surface->h);
    SDL_FillRect(screen.surface, nullptr, SDL_MapRGB(screen.surface->format, 0, 0, 0));
    // A tiny surface can leave no picture area: 1x1 gives a target 1 wide and 0 high.
    if (screen.target.width > 0 && screen.target.height > 0) {
        Map(screen);
        if (SDL_MUSTLOCK(screen.surface)) SDL_LockSurface(screen.surface);
        Scale(screen, 0, screen.picture.width, 0, screen.picture.height);
        if (SDL_MUSTLOCK(screen.surface)) SDL_UnlockSurface(screen.surface);
    }
    DrawNoticeOver(screen);
    SDL_UpdateWindowSurface(screen.window);
    screen.stale = false;
}

}  // namespace

bool OpenScreen(Screen& screen, std::string& error) {
    // The surface is the window system's own shared memory, not a texture of a 3D renderer: on a
    // machine without a graphics card that renderer costs a core and a hundred megabytes.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    const Rect desktop = DesktopSize();
    const Rect size = DefaultWindowSize(desktop.width, desktop.height);
    screen.window = SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                     size.width, size.height, SDL_WINDOW_RESIZABLE);
    if (screen.window == nullptr) {
        error = SDL_GetError();
        return false;
    }
    SetIcon(screen.window);
    if (!Prepare(screen)) {
        // The message is read before the window is destroyed, so the cleanup cannot replace it.
        error = SDL_GetError();
        SDL_DestroyWindow(screen.window);
        screen.window = nullptr;
        return false;
    }
    // Below the native size nearest neighbour would drop whole rows and columns of the picture.
    const Rect minimum = MinimumWindowSize(desktop.width, desktop.height);
    SDL_SetWindowMinimumSize(screen.window, minimum.width, minimum.height);
    return true;
}

void CloseScreen(Screen& screen) {
    ReleaseTextBox(screen.banner);
    ReleaseTextBox(screen.lobby);
    if (screen.window != nullptr) SDL_DestroyWindow(screen.window);
    screen = {};
}

void SurfaceChanged(Screen& screen) {
    screen.surface = nullptr;
    screen.stale = true;
}

void Reshow(Screen& screen) {
    // A stale surface is not sent, since the next ShowPicture redraws it anyway.
    if (screen.surface != nullptr && !screen.stale) SDL_UpdateWindowSurface(screen.window);
}

void ShowPicture(Screen& screen, const pc::Video& video, bool cursorOn, const Damage& damage) {
    if (!Prepare(screen)) return;
    pc::Picture& p = screen.picture;
    const bool sizeChanged =
        video.mode == pc::VideoMode::Graphics
            ? p.width != pc::kScreenWidth || p.height != pc::kScreenHeight
            : p.width != pc::kTextColumns * 8 || p.height != video.TextRows() * video.GlyphHeight();
    if (screen.stale || sizeChanged) {
        DrawAll(screen, video, cursorOn);
        return;
    }
    if (!damage.any || screen.target.width <= 0 || screen.target.height <= 0) return;
    // Bands of changed rows, each with the columns any of its rows changed.
    std::vector<SDL_Rect> rects;
    if (SDL_MUSTLOCK(screen.surface)) SDL_LockSurface(screen.surface);
    int y = 0;
    while (y < p.height) {
        const auto span = [&](int row) { return damage.rows[static_cast<std::size_t>(row)]; };
        if (span(y).from >= span(y).to) {
            ++y;
            continue;
        }
        const int first = y;
        int from = span(y).from, to = span(y).to, end = y + 1;
        for (int next = end; next < p.height && next < end + kBandGap; ++next) {
            if (span(next).from >= span(next).to) continue;
            from = std::min<int>(from, span(next).from);
            to = std::max<int>(to, span(next).to);
            end = next + 1;
        }
        from = std::max(from, 0);
        to = std::min(to, p.width);
        pc::ScanOutRows(video, p, cursorOn, first, end);
        const SDL_Rect rect = Scale(screen, from, to, first, end);
        if (rect.w > 0 && rect.h > 0) rects.push_back(rect);
        y = end;
    }
    if (SDL_MUSTLOCK(screen.surface)) SDL_UnlockSurface(screen.surface);
    // A picture drawn over the window's boxes gets them back on top.
    if (std::any_of(rects.begin(), rects.end(),
                    [&](const SDL_Rect& rect) { return UnderChrome(screen, rect); })) {
        DrawNoticeOver(screen);
        for (const SDL_Rect& box : {screen.noticeBox, screen.banner.box, screen.lobby.box})
            if (box.w > 0 && box.h > 0) rects.push_back(box);
    }
    if (rects.size() > static_cast<std::size_t>(kMaxRects))
        SDL_UpdateWindowSurface(screen.window);
    else if (!rects.empty())
        SDL_UpdateWindowSurfaceRects(screen.window, rects.data(), static_cast<int>(rects.size()));
}

void KeepMinimumSize(Screen& screen) {
    if (SDL_GetWindowFlags(screen.window) & SDL_WINDOW_FULLSCREEN_DESKTOP) return;
    int width = 0, height = 0, minWidth = 0, minHeight = 0;
    SDL_GetWindowSize(screen.window, &width, &height);
    SDL_GetWindowMinimumSize(screen.window, &minWidth, &minHeight);
    // Only the side that is too small grows: with a 640x480 minimum, 500x600 becomes 640x600.
    if (width >= minWidth && height >= minHeight) return;
    SDL_SetWindowSize(screen.window, std::max(width, minWidth), std::max(height, minHeight));
}

int RefreshIntervalMs(Screen& screen) {
    SDL_DisplayMode mode{};
    int hz = 60;
    if (SDL_GetWindowDisplayMode(screen.window, &mode) == 0 && mode.refresh_rate > 0)
        hz = mode.refresh_rate;
    // Rounds up, so that pictures are not paced faster than the display: 60 Hz gives 17 ms and 144
    // Hz gives 7. Without a reported rate, 60 Hz is assumed.
    return std::max(1, (1000 + hz - 1) / hz);
}

void ToggleFullscreen(Screen& screen) {
    const bool fullscreen = SDL_GetWindowFlags(screen.window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(screen.window, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    SDL_ShowCursor(fullscreen ? SDL_ENABLE : SDL_DISABLE);
    // Switching modes changes the window's size, so the old surface pointer must not be used
    // again.
    SurfaceChanged(screen);
}

void SetTextBox(Screen& screen, TextBox& box, const std::vector<std::string>& lines) {
    if (box.lines == lines) return;
    box.lines = lines;
    screen.stale = true;  // drawn, or taken away, with the whole picture
}

void SetNotice(Screen& screen, const std::string& text) {
    screen.notice = text;
    screen.stale = true;  // drawn, or taken away, with the whole picture
}

}  // namespace window
