#include "hosts/headless/shots.h"

#include <png.h>

#include <cstdio>
#include <fstream>
#include <memory>

#include "platform/cp850.h"
#include "platform/devices/scanout.h"

namespace headless {

namespace {

bool WritePng(const pc::Picture& picture, const std::string& path) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width),
                 static_cast<png_uint_32>(picture.height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < picture.height; ++y) {
        const pc::Rgb* row = &picture.pixels[static_cast<std::size_t>(y * picture.width)];
        png_write_row(png, reinterpret_cast<png_const_bytep>(row));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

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

bool WriteShot(const pc::Video& video, const std::string& dir, const std::string& name) {
    const std::string base = dir + "/" + name;
    pc::Picture picture;
    pc::ScanOut(video, picture, false);
    bool ok = WritePng(picture, base + ".png");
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
