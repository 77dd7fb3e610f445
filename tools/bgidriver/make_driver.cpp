// Writes the display driver file for the 640x480, 16-colour screen.
#include <cstdio>
#include <fstream>

#include "platform/graphics/driver_file.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_driver OUTPUT\n");
        return 2;
    }
    DriverInfo info{pc::kScreenWidth, pc::kScreenHeight, 16, pc::kDefaultPalette};
    const auto bytes = EncodeDriverFile(info);
    // Binary mode keeps bytes that look like line ends from being translated on platforms that do
    // so.
    std::ofstream out(argv[1], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // When the file could not be opened, the write does nothing and the status is 1.
    return out ? 0 : 1;
}
