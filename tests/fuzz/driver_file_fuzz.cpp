// The driver file: every file the reader accepts is one the writer makes, byte for byte.
#include <cstdint>
#include <span>

#include "platform/graphics/driver_file.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const auto info = ParseDriverFile(bytes);
    if (!info) return 0;
    FUZZ_CHECK(info->width == 640 && info->height == 480 && info->colours == 16);
    const std::vector<std::uint8_t> again = EncodeDriverFile(*info);
    FUZZ_CHECK(std::equal(again.begin(), again.end(), bytes.begin(), bytes.end()));
    return 0;
}
