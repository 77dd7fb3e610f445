// The display driver file, EGAVGA.BGI: which screen mode the graphics surface opens and the
// palette it starts with. The format is described in docs/driver-file-format.md.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/devices/video.h"

inline constexpr char kDriverFileName[] = "EGAVGA.BGI";
inline constexpr std::uint16_t kDriverFormatVersion = 1;
inline constexpr std::size_t kDriverFileSize = 64;

struct DriverInfo {
    int width = 0;
    int height = 0;
    int colours = 0;
    std::array<pc::Rgb, 16> palette{};
};

// Checks and reads a driver file's bytes; nothing for anything but a well-formed file for a
// 640x480 screen of 16 colours.
std::optional<DriverInfo> ParseDriverFile(std::span<const std::uint8_t> bytes);

// The bytes of a driver file for `info` (the build writes the program's with this).
std::vector<std::uint8_t> EncodeDriverFile(const DriverInfo& info);
