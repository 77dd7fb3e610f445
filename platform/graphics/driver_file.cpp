/*
 * Converts between a DriverInfo and the bytes of a driver file. Both directions share one layout:
 * signature at 0, version at 8, width, height and colours at 10, 12 and 14, then 48 palette bytes
 * from 16, which makes 64. A change to the layout on one side needs the same change on the other.
 */
#include "platform/graphics/driver_file.h"

#include <algorithm>
#include <string_view>

namespace {

constexpr std::string_view kMagic{"BRIMBGI\x1A", 8};

unsigned Word(std::span<const std::uint8_t> b, std::size_t at) {
    // Low byte first: the bytes 0x80 0x02 give 640.
    return static_cast<unsigned>(b[at] | (b[at + 1] << 8));
}

void PutWord(std::vector<std::uint8_t>& b, unsigned v) {
    b.push_back(static_cast<std::uint8_t>(v & 0xFF));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

}  // namespace

std::optional<DriverInfo> ParseDriverFile(std::span<const std::uint8_t> bytes) {
    // The size is checked before anything else because the reads below index the bytes at fixed
    // offsets.
    if (bytes.size() != kDriverFileSize) return std::nullopt;
    if (!std::equal(kMagic.begin(), kMagic.end(), bytes.begin(),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }))
        return std::nullopt;
    if (Word(bytes, 8) != kDriverFormatVersion) return std::nullopt;
    DriverInfo info;
    info.width = static_cast<int>(Word(bytes, 10));
    info.height = static_cast<int>(Word(bytes, 12));
    info.colours = static_cast<int>(Word(bytes, 14));
    if (info.width != pc::kScreenWidth || info.height != pc::kScreenHeight || info.colours != 16)
        return std::nullopt;
    for (std::size_t i = 0; i < 16; ++i)
        info.palette[i] = {bytes[16 + 3 * i], bytes[17 + 3 * i], bytes[18 + 3 * i]};
    return info;
}

std::vector<std::uint8_t> EncodeDriverFile(const DriverInfo& info) {
    std::vector<std::uint8_t> b(kMagic.begin(), kMagic.end());
    PutWord(b, kDriverFormatVersion);
    PutWord(b, static_cast<unsigned>(info.width));
    PutWord(b, static_cast<unsigned>(info.height));
    PutWord(b, static_cast<unsigned>(info.colours));
    for (const pc::Rgb& c : info.palette)
        b.insert(b.end(), {c.r, c.g, c.b});
    b.resize(kDriverFileSize, 0);
    return b;
}
