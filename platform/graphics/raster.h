// Raster primitives on the graphics memory, shared by the line and text drawing.
#pragma once

#include <cstdint>

// Sets one pixel; points off the screen are ignored.
void RasterPixel(int x, int y, std::uint8_t colour);

// Draws the solid one-pixel line from (x1, y1) to (x2, y2), both ends included, clipped to the
// screen.
void RasterSolidLine(int x1, int y1, int x2, int y2, std::uint8_t colour);

// The same with a 16-bit dot pattern: bit 15 falls on the first point, then each bit in turn.
void RasterPatternLine(int x1, int y1, int x2, int y2, std::uint8_t colour, std::uint16_t pattern);
