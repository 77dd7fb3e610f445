#include "hosts/headless/shots.h"

#include <cstdio>
#include <fstream>

#include "hosts/common/png_file.h"
#include "platform/cp850.h"
#include "platform/devices/scanout.h"

namespace headless {

namespace {

bool WriteText(const pc::Video& video, const std::string& base) {
    std::ofstream txt(base + ".txt", std::ios::binary);
    std::ofstream attr(base + ".attr", std::ios::binary);
    static const char* kHex = "0123456789abcdef";
    for (int row = 0; row < video.TextRows(); ++row) {
        std::string chars, attrs;
        for (int col = 0; col < pc::kTextColumns; ++col) {
            const pc::TextCell cell =
                video.cells[static_cast<std::size_t>(row * pc::kTextColumns + col)];
            chars.push_back(static_cast<char>(cell.character));
            attrs.push_back(kHex[(cell.attribute >> 4) & 7]);
            attrs.push_back(kHex[cell.attribute & 15]);
        }
        std::string utf8 = cp850::ToUtf8(chars);
        // Blank cells and character 0 both read as spaces.
        for (auto& c : utf8)
            if (c == '\0') c = ' ';
        while (!utf8.empty() && utf8.back() == ' ')
            utf8.pop_back();
        txt << utf8 << '\n';
        attr << attrs << '\n';
    }
    return static_cast<bool>(txt) && static_cast<bool>(attr);
}

}  // namespace

bool WritePicture(const pc::Video& video, const std::string& path) {
    pc::Picture picture;
    pc::ScanOut(video, picture, false);
    return png_file::Write(picture, path);
}

bool WriteFrame(const pc::Video& video, const std::string& dir, std::uint64_t ms) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%08llu.png", static_cast<unsigned long long>(ms));
    return WritePicture(video, dir + name);
}

bool WriteShot(const pc::Video& video, const std::string& dir, const std::string& name) {
    const std::string base = dir + "/" + name;
    pc::Picture picture;
    pc::ScanOut(video, picture, false);
    bool ok = png_file::Write(picture, base + ".png");
    if (video.mode == pc::VideoMode::Graphics) {
        std::ofstream pix(base + ".pix", std::ios::binary);
        pix.write(reinterpret_cast<const char*>(video.pixels.data()),
                  static_cast<std::streamsize>(video.pixels.size()));
        ok = ok && static_cast<bool>(pix);
    } else {
        ok = WriteText(video, base) && ok;
    }
    return ok;
}

}  // namespace headless
