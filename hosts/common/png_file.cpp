/*
 * Encodes a picture into a string through libpng's write callback, then hands the finished bytes
 * to desktop::WriteFileWhole. Nothing touches the disk until the encoding has ended, so a libpng
 * error leaves an earlier file at the path as it was.
 */
#include "hosts/common/png_file.h"

#include <png.h>

#include <string>

#include "hosts/common/desktop_io.h"

namespace png_file {

namespace {

void Append(png_structp png, png_bytep data, png_size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char*>(data), length);
}

void Flush(png_structp) {}

}  // namespace

bool Write(const pc::Picture& picture, const std::string& path) {
    // Made in memory, then written whole: a full disk or a signal never leaves part of a picture.
    std::string bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // libpng reports an error in the calls below by jumping back here, so both structures are
    // released in this one place.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &bytes, &Append, &Flush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width),
                 static_cast<png_uint_32>(picture.height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < picture.height; ++y) {
        const pc::Rgb* row = &picture.pixels[static_cast<std::size_t>(y * picture.width)];
        // The cast needs pc::Rgb to be exactly three bytes in r, g, b order, the layout of an
        // 8-bit RGB row.
        png_write_row(png, reinterpret_cast<png_const_bytep>(row));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return desktop::WriteFileWhole(path, bytes);
}

}  // namespace png_file
