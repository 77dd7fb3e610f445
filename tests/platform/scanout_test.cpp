#include "platform/devices/scanout.h"

#include <gtest/gtest.h>

namespace {

// Some of everything a picture shows: pixels of every colour, text in several colours, the cursor.
pc::Video Busy(pc::VideoMode mode) {
    pc::Video video;
    video.mode = mode;
    for (std::size_t i = 0; i < video.pixels.size(); ++i)
        video.pixels[i] = static_cast<std::uint8_t>((i * 7 + i / 640) % 16);
    for (std::size_t i = 0; i < video.cells.size(); ++i)
        video.cells[i] = {static_cast<std::uint8_t>(i % 256), static_cast<std::uint8_t>(i % 128)};
    video.backgroundColour = 9;
    video.cursorColumn = 5;
    video.cursorRow = 3;
    return video;
}

TEST(ScanOut, RowsAloneComeOutAsInTheWholePicture) {
    for (const pc::VideoMode mode :
         {pc::VideoMode::Graphics, pc::VideoMode::Text80x50, pc::VideoMode::Text80x25}) {
        const pc::Video video = Busy(mode);
        pc::Picture whole, part;
        pc::ScanOut(video, whole, true);
        // Rows 20 to 39 (the cursor's among them in both text modes) into a stale picture.
        pc::ScanOut(pc::Video{}, part, false);
        pc::ScanOutRows(video, part, true, 20, 40);
        ASSERT_EQ(part.width, whole.width);
        ASSERT_EQ(part.height, whole.height);
        for (int y = 0; y < whole.height; ++y) {
            const bool same =
                std::equal(&whole.pixels[static_cast<std::size_t>(y * whole.width)],
                           &whole.pixels[static_cast<std::size_t>((y + 1) * whole.width)],
                           &part.pixels[static_cast<std::size_t>(y * whole.width)]);
            EXPECT_EQ(same, y >= 20 && y < 40) << "row " << y;
        }
    }
}

}  // namespace
