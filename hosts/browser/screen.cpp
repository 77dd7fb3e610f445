// The canvas: the video memory scanned out as the monitor shows it, put on the page only when it
// changed, so an idle program costs the page nothing. In graphics only the bands of rows that
// changed since the canvas was last painted are scanned out and put on it: a match tick changes a
// few pixels. On the text screen both phases of the cursor are kept ready, and a blink puts back
// only the few pixels the cursor covers.
#include <algorithm>
#include <cstring>
#include <vector>

#include "hosts/browser/browser.h"
#include "platform/devices/machine.h"
#include "platform/devices/scanout.h"

namespace browser {
namespace {

struct Shown {
    bool any = false;
    pc::Video video;  // what the canvas shows
    bool cursorOn = false;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba[2];  // the picture without and with the cursor
    // Where the two differ: what a blink repaints.
    int blinkLeft = 0, blinkTop = 0, blinkRight = 0, blinkBottom = 0;
};

Shown shown;
pc::Picture scanned;

bool SamePicture(const pc::Video& a, const pc::Video& b) {
    if (a.mode != b.mode || a.palette != b.palette || a.backgroundColour != b.backgroundColour)
        return false;
    if (a.mode == pc::VideoMode::Graphics) return a.pixels == b.pixels;
    return a.cursorColumn == b.cursorColumn && a.cursorRow == b.cursorRow && a.cells == b.cells;
}

// Changed rows this close together are put on the canvas as one band.
constexpr int kBandGap = 8;

// The bands of graphics rows that differ between `a` and `b`, each with the columns any of its
// rows changed, copying the changed pixels into `a`.
std::vector<Box> TakeChangedBands(pc::Video& a, const pc::Video& b) {
    std::vector<Box> bands;
    for (int y = 0; y < pc::kScreenHeight; ++y) {
        std::uint8_t* was = &a.pixels[static_cast<std::size_t>(y * pc::kScreenWidth)];
        const std::uint8_t* now = &b.pixels[static_cast<std::size_t>(y * pc::kScreenWidth)];
        if (std::memcmp(was, now, pc::kScreenWidth) == 0) continue;
        int from = 0, to = pc::kScreenWidth;
        while (was[from] == now[from])
            ++from;
        while (was[to - 1] == now[to - 1])
            --to;
        std::memcpy(was + from, now + from, static_cast<std::size_t>(to - from));
        if (!bands.empty() && y - (bands.back().y + bands.back().height) < kBandGap) {
            Box& band = bands.back();
            const int right = std::max(band.x + band.width, to);
            band.x = std::min(band.x, from);
            band.width = right - band.x;
            band.height = y + 1 - band.y;
        } else {
            bands.push_back({from, y, to - from, 1});
        }
    }
    return bands;
}

void ToRgbaBox(const pc::Picture& picture, std::vector<std::uint8_t>& out, Box box) {
    for (int y = box.y; y < box.y + box.height; ++y) {
        const pc::Rgb* from = &picture.pixels[static_cast<std::size_t>(y * picture.width + box.x)];
        std::uint8_t* at = &out[(static_cast<std::size_t>(y * picture.width + box.x)) * 4];
        for (int x = 0; x < box.width; ++x, ++from) {
            *at++ = from->r;
            *at++ = from->g;
            *at++ = from->b;
            *at++ = 0xFF;
        }
    }
}

// Only the pixels changed since the canvas was painted: the same mode, palette and background.
bool ShowChangedGraphics(const pc::Video& video) {
    if (!shown.any || shown.video.mode != pc::VideoMode::Graphics ||
        video.mode != pc::VideoMode::Graphics || shown.video.palette != video.palette ||
        shown.video.backgroundColour != video.backgroundColour)
        return false;
    for (const Box& band : TakeChangedBands(shown.video, video)) {
        pc::ScanOutRows(video, scanned, false, band.y, band.y + band.height);
        ToRgbaBox(scanned, shown.rgba[0], band);
        PagePresent(shown.rgba[0].data(), shown.width, shown.height, false, band);
    }
    return true;
}

void ToRgba(const pc::Picture& picture, std::vector<std::uint8_t>& out) {
    out.resize(picture.pixels.size() * 4);
    std::uint8_t* at = out.data();
    for (const pc::Rgb& pixel : picture.pixels) {
        *at++ = pixel.r;
        *at++ = pixel.g;
        *at++ = pixel.b;
        *at++ = 0xFF;
    }
}

void FindBlinkBox() {
    shown.blinkLeft = shown.width;
    shown.blinkTop = shown.height;
    shown.blinkRight = shown.blinkBottom = 0;
    const std::size_t stride = static_cast<std::size_t>(shown.width) * 4;
    for (int y = 0; y < shown.height; ++y) {
        const std::uint8_t* off = shown.rgba[0].data() + y * stride;
        const std::uint8_t* on = shown.rgba[1].data() + y * stride;
        if (std::memcmp(off, on, stride) == 0) continue;
        for (int x = 0; x < shown.width; ++x) {
            if (std::memcmp(off + x * 4, on + x * 4, 4) == 0) continue;
            shown.blinkLeft = std::min(shown.blinkLeft, x);
            shown.blinkTop = std::min(shown.blinkTop, y);
            shown.blinkRight = std::max(shown.blinkRight, x + 1);
            shown.blinkBottom = std::max(shown.blinkBottom, y + 1);
        }
    }
}

}  // namespace

void ShowVideo(bool cursorOn) {
    const pc::Video& video = pc::machine.video;
    const bool text = video.mode != pc::VideoMode::Graphics;
    if (!text) cursorOn = false;
    const int phase = cursorOn ? 1 : 0;
    if (!text && ShowChangedGraphics(video)) return;
    if (shown.any && SamePicture(shown.video, video)) {
        if (shown.cursorOn == cursorOn) return;
        shown.cursorOn = cursorOn;
        if (shown.blinkRight > shown.blinkLeft)
            PagePresent(shown.rgba[phase].data(), shown.width, shown.height, text,
                        {shown.blinkLeft, shown.blinkTop, shown.blinkRight - shown.blinkLeft,
                         shown.blinkBottom - shown.blinkTop});
        return;
    }
    shown.any = true;
    shown.video = video;
    shown.cursorOn = cursorOn;
    pc::ScanOut(video, scanned, false);
    shown.width = scanned.width;
    shown.height = scanned.height;
    ToRgba(scanned, shown.rgba[0]);
    if (text) {
        pc::ScanOut(video, scanned, true);
        ToRgba(scanned, shown.rgba[1]);
        FindBlinkBox();
    } else {
        shown.blinkLeft = shown.blinkRight = 0;
    }
    PagePresent(shown.rgba[phase].data(), shown.width, shown.height, text,
                {0, 0, shown.width, shown.height});
}

}  // namespace browser

namespace browser {

void ShowVideoNow() {
    ShowVideo(shown.cursorOn);
}

}  // namespace browser
