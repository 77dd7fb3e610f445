// The font converter on source fonts at the edge of what it can compose.
#include <gtest/gtest.h>

#include <string>

#include "platform/graphics/stroked_font.h"
#include "tools/chrfont/chr_writer.h"
#include "tools/chrfont/compose.h"
#include "tools/chrfont/hershey.h"

namespace {

// A .jhf text of the 95 printable ASCII glyphs, each a vertical bar `height` units tall and
// 10 wide: all the converter needs to measure "H" and "x".
std::string BarFont(int height) {
    std::string text;
    for (int i = 0; i < 95; ++i) {
        const std::string number = std::to_string(i + 1);
        text += std::string(5 - number.size(), ' ') + number + "  3" + "MW" + "RR" + "R" +
                static_cast<char>('R' - height) + "\n";
    }
    return text;
}

TEST(Chrfont, ComposesFromTheSmallestCapHeightUp) {
    struct Case {
        int capHeight;
        bool composes;
    };
    // One unit once made the shade blocks' line spacing 0, and the converter never ended.
    for (const Case c : {Case{1, false}, Case{10, false}, Case{11, true}, Case{40, true}}) {
        SCOPED_TRACE(c.capHeight);
        std::string error;
        const auto source = chrfont::ReadHersheyFont(BarFont(c.capHeight), error);
        ASSERT_TRUE(source) << error;
        ASSERT_EQ(source->capHeight, c.capHeight);
        const auto glyphs = chrfont::ComposeCodePage850(*source, 2, error);
        ASSERT_EQ(glyphs.has_value(), c.composes);
        if (!glyphs) {
            EXPECT_NE(error.find("\"H\""), std::string::npos) << error;
            continue;
        }
        const auto bytes = chrfont::EncodeChrFont(*glyphs, source->capHeight, 12, error);
        ASSERT_TRUE(bytes) << error;
        EXPECT_TRUE(ParseStrokedFont(*bytes));
    }
}

// A design size the program would refuse is not written.
TEST(Chrfont, RefusesToWriteAFontBeyondTheFormatsLimits) {
    std::string error;
    const auto source = chrfont::ReadHersheyFont(BarFont(21), error);
    ASSERT_TRUE(source) << error;
    const auto glyphs = chrfont::ComposeCodePage850(*source, 1, error);
    ASSERT_TRUE(glyphs) << error;
    EXPECT_FALSE(chrfont::EncodeChrFont(*glyphs, source->capHeight, 255, error));
    EXPECT_NE(error.find("limits"), std::string::npos) << error;
}

}  // namespace
