// The simulated VGA: the memory that the console and graphics services write and a host shows.
#pragma once

#include <array>
#include <cstdint>

namespace pc {

inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 480;
inline constexpr int kTextColumns = 80;
inline constexpr int kMaxTextRows = 50;

enum class VideoMode : std::uint8_t {
    Text80x25,  // 8x16 font, the mode a PC boots in and the one the graphics close returns to
    Text80x50,  // 8x8 font
    Graphics,   // 640x480, 16 colours
};

struct Rgb {
    std::uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

// The standard sixteen colours of the PC's colour text modes and of the 16-colour graphics mode.
inline constexpr std::array<Rgb, 16> kDefaultPalette = {{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

// A text cell as in PC video memory: the character byte and its attribute, background colour in
// the high nibble (0 to 7) and foreground in the low nibble.
struct TextCell {
    std::uint8_t character = ' ';
    std::uint8_t attribute = 0x07;
    bool operator==(const TextCell&) const = default;
};

struct Video {
    VideoMode mode = VideoMode::Text80x25;

    // Text modes.
    std::array<TextCell, kTextColumns * kMaxTextRows> cells{};
    int cursorColumn = 0;  // 0-based
    int cursorRow = 0;

    // Graphics mode: colour indices, and the palette the indices show through. Index 0 shows
    // palette colour `backgroundColour` (the graphics background colour).
    std::array<std::uint8_t, kScreenWidth * kScreenHeight> pixels{};
    std::array<Rgb, 16> palette = kDefaultPalette;
    std::uint8_t backgroundColour = 0;

    int TextRows() const { return mode == VideoMode::Text80x50 ? 50 : 25; }
    int GlyphHeight() const { return mode == VideoMode::Text80x50 ? 8 : 16; }
};

}  // namespace pc
