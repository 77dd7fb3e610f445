// Drawing stroked text on the screen: solid one-pixel lines whatever the line style.
#include "platform/graphics/raster.h"
#include "platform/graphics/stroked_font.h"

void DrawStrokedText(const StrokedFont& font, int x, int baseline, std::string_view text, int size,
                     int colour) {
    for (const StrokedLine& line : StrokedTextLines(font, x, baseline, text, size))
        RasterSolidLine(line.x1, line.y1, line.x2, line.y2, static_cast<std::uint8_t>(colour));
}
