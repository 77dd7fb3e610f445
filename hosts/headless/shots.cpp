/*
 * Saves the simulated screen to files, for people as a PNG and for comparison as plain data.
 * WritePicture and WriteFrame scan the video out and write the PNG alone; WriteShot adds the raw
 * pixels in graphics mode, or has WriteText put down the characters and colours otherwise.
 */
#include "hosts/headless/shots.h"

#include <cstdio>
#include <string_view>

#include "hosts/common/desktop_io.h"
#include "hosts/common/png_file.h"
#include "platform/cp850.h"
#include "platform/devices/scanout.h"

namespace headless {

namespace {

bool WriteText(const pc::Video& video, const std::string& base) {
    static const char* kHex = "0123456789abcdef";
    std::string txt, attr;
    for (int row = 0; row < video.TextRows(); ++row) {
        std::string chars, attrs;
        for (int col = 0; col < pc::kTextColumns; ++col) {
            const pc::TextCell cell =
                video.cells[static_cast<std::size_t>(row * pc::kTextColumns + col)];
            chars.push_back(static_cast<char>(cell.character));
            // Two hex digits a cell, background then foreground. The mask drops the top bit, so
            // attribute 0x9F is written as "1f".
            attrs.push_back(kHex[(cell.attribute >> 4) & 7]);
            attrs.push_back(kHex[cell.attribute & 15]);
        }
        std::string utf8 = cp850::ToUtf8(chars);
        // Blank cells and character 0 both read as spaces.
        for (auto& c : utf8)
            if (c == '\0') c = ' ';
        // Only the text loses its right-hand blanks; the attribute line keeps its full width, so
        // columns can still be counted there.
        while (!utf8.empty() && utf8.back() == ' ')
            utf8.pop_back();
        txt += utf8 + '\n';
        attr += attrs + '\n';
    }
    // The first result is kept so that the second file is tried even if this one fails.
    const bool txtWritten = desktop::WriteFileWhole(base + ".txt", txt);
    return desktop::WriteFileWhole(base + ".attr", attr) && txtWritten;
}

}  // namespace

bool WritePicture(const pc::Video& video, const std::string& path) {
    pc::Picture picture;
    pc::ScanOut(video, picture, false);
    return png_file::Write(picture, path);
}

bool WriteFrame(const pc::Video& video, const std::string& dir, std::uint64_t ms) {
    char name[32];
    // 1500 gives "/frame-00001500.png". Eight digits is a minimum: longer times widen the name,
    // and even twenty digits fit the 32 bytes with the closing null.
    std::snprintf(name, sizeof name, "/frame-%08llu.png", static_cast<unsigned long long>(ms));
    return WritePicture(video, dir + name);
}

bool WriteShot(const pc::Video& video, const std::string& dir, const std::string& name) {
    const std::string base = dir + "/" + name;
    pc::Picture picture;
    pc::ScanOut(video, picture, false);
    bool ok = png_file::Write(picture, base + ".png");
    if (video.mode == pc::VideoMode::Graphics) {
        const std::string_view pixels(reinterpret_cast<const char*>(video.pixels.data()),
                                      video.pixels.size());
        // The write stands before `&& ok` so that a failed PNG does not keep the data file from
        // being written.
        ok = desktop::WriteFileWhole(base + ".pix", pixels) && ok;
    } else {
        ok = WriteText(video, base) && ok;
    }
    return ok;
}

}  // namespace headless
