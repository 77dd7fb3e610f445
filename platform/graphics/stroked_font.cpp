// Stand-in until the stroked font files exist: every stroked font falls back to font 0.
#include "platform/graphics/stroked_font.h"

const StrokedFont* LoadStrokedFont(int) {
    return nullptr;
}
int StrokedTextWidth(const StrokedFont&, std::string_view, int) {
    return 0;
}
int StrokedCapHeight(const StrokedFont&, int) {
    return 0;
}
void DrawStrokedText(const StrokedFont&, int, int, std::string_view, int, int) {}
void StrokedTextOrigin(const StrokedFont&, std::string_view, int, int x, int y, int, int,
                       int& originX, int& baseline) {
    originX = x;
    baseline = y;
}
