// The graphics surface: a 640x480, 16-colour screen and the drawing operations the program uses.
//
// Every setting stays until set again. Any operation but InitGraph made while the surface is not
// open ends the program with the "graphics not initialized" report and exit code 1.
#pragma once

#include <cstdint>
#include <string_view>

// Drivers, fonts, styles and justifications by their usual numbers.
inline constexpr int kDetect = 0;
inline constexpr int kDefaultFont = 0;
inline constexpr int kTriplexFont = 1;
inline constexpr int kSmallFont = 2;
inline constexpr int kSansSerifFont = 3;
inline constexpr int kHorizontalDirection = 0;
inline constexpr int kSolidLine = 0;
inline constexpr int kDottedLine = 1;
inline constexpr int kCenterLine = 2;
inline constexpr int kDashedLine = 3;
inline constexpr int kUserBitLine = 4;
inline constexpr int kNormalWidth = 1;
inline constexpr int kThickWidth = 3;
inline constexpr int kLeftText = 0;
inline constexpr int kCenterText = 1;
inline constexpr int kRightText = 2;
inline constexpr int kBottomText = 0;
inline constexpr int kTopText = 2;

// Opens the surface, reading the driver file from `path` (the current directory when empty).
// Writes back the driver and mode in use, or a negative error code in `driver`.
void InitGraph(std::int16_t& driver, std::int16_t& mode, std::string_view path);
void CloseGraph();
void ClearDevice();
void SetBkColor(int colour);
void SetColor(int colour);
void SetLineStyle(int style, std::uint16_t pattern, int thickness);
void Line(int x1, int y1, int x2, int y2);
void PutPixel(int x, int y, int colour);
int GetPixel(int x, int y);
void SetTextStyle(int font, int direction, int size);
void SetTextJustify(int horizontal, int vertical);
void OutTextXY(int x, int y, std::string_view text);
int GetColor();
