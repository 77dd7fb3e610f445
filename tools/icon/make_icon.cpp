// make_icon: writes the program's icon, from its pixel art, as an icon theme tree:
// OUT/NxN/apps/NAME.png for each size given and OUT/scalable/apps/NAME.svg. Sizes must be
// multiples of the art's size, so that every pixel becomes a square block of whole pixels.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hosts/common/png_file.h"
#include "packaging/icon/icon_art.h"
#include "platform/devices/scanout.h"
#include "platform/devices/video.h"

namespace {

// The art is stored by row, so y is the first index. Both coordinates must lie in 0 to kArtSize -
// 1; nothing is checked here.
pc::Rgb ColourAt(int x, int y) {
    return pc::kDefaultPalette[static_cast<std::size_t>(
        icon::ColourIndexOf(icon::kArt[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]))];
}

// Scales by whole-number division: if the art were 16 wide, size 48 would give scale 3, and
// picture columns 0 to 2 would all take art column 0. The size must be a multiple of kArtSize,
// which main checks; at size 40 the scale would be 2 and column 39 would read art column 19, past
// the edge.
bool WritePng(const std::filesystem::path& path, int size) {
    const int scale = size / icon::kArtSize;
    pc::Picture picture{size, size, std::vector<pc::Rgb>(static_cast<std::size_t>(size * size))};
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            picture.pixels[static_cast<std::size_t>(y * size + x)] = ColourAt(x / scale, y / scale);
    return png_file::Write(picture, path.string());
}

// One rectangle per run of equal pixels in a row; crisp edges keep it pixel art at any size.
bool WriteSvg(const std::filesystem::path& path) {
    std::ofstream out(path, std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 "
        << icon::kArtSize << ' ' << icon::kArtSize << "\" shape-rendering=\"crispEdges\">\n";
    for (int y = 0; y < icon::kArtSize; ++y) {
        // The header has no step because x jumps to the end of each run at the bottom of the loop.
        // A row reading aab gives a rectangle at 0 of width 2, then one at 2 of width 1.
        for (int x = 0; x < icon::kArtSize;) {
            int end = x + 1;
            while (end < icon::kArtSize &&
                   icon::kArt[static_cast<std::size_t>(y)][static_cast<std::size_t>(end)] ==
                       icon::kArt[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)])
                ++end;
            const pc::Rgb c = ColourAt(x, y);
            // Room for the # sign, six hex digits and the closing null.
            char fill[8];
            std::snprintf(fill, sizeof fill, "#%02x%02x%02x", c.r, c.g, c.b);
            out << "  <rect x=\"" << x << "\" y=\"" << y << "\" width=\"" << end - x
                << "\" height=\"1\" fill=\"" << fill << "\"/>\n";
            x = end;
        }
    }
    out << "</svg>\n";
    return static_cast<bool>(out);
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "make_icon: %s\nusage: make_icon OUT NAME SIZE...\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return Fail("too few arguments");
    const std::filesystem::path out = argv[1];
    const std::string name = argv[2];
    for (int i = 3; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        // The first test is needed because atoi gives 0 for text that is not a number, and 0
        // passes the remainder test, as does a negative multiple.
        if (size <= 0 || size % icon::kArtSize != 0)
            return Fail(std::string("size ") + argv[i] + " is not a multiple of the art's size");
        const std::string folder = std::to_string(size) + "x" + std::to_string(size);
        const std::filesystem::path dir = out / folder / "apps";
        // Folders that already exist are no error, so the tool can run again over the same tree.
        std::filesystem::create_directories(dir);
        if (!WritePng(dir / (name + ".png"), size)) return Fail("cannot write " + dir.string());
    }
    const std::filesystem::path scalable = out / "scalable" / "apps";
    std::filesystem::create_directories(scalable);
    if (!WriteSvg(scalable / (name + ".svg"))) return Fail("cannot write " + scalable.string());
    return 0;
}
