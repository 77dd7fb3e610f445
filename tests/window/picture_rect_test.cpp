#include "hosts/window/picture_rect.h"

#include <gtest/gtest.h>

#include <ostream>

namespace window {
void PrintTo(const Rect& r, std::ostream* out) {
    *out << r.width << "x" << r.height << "+" << r.x << "+" << r.y;
}
}  // namespace window

namespace {

using window::PictureRect;
using window::Rect;

TEST(PictureRect, WholeMultiplesWhenTheyFillMostOfTheWindowElseTheLargestFit) {
    struct Case {
        int width, height;
        Rect expected;
    };
    const Case cases[] = {
        {1280, 960, {0, 0, 1280, 960}},      // the opening size: exactly twice
        {1920, 1080, {320, 60, 1280, 960}},  // full HD: twice, bars all round
        {2560, 1440, {320, 0, 1920, 1440}},  // three times
        {800, 500, {80, 10, 640, 480}},      // once, nearly fills
        {1000, 750, {0, 0, 1000, 750}},      // once would waste a third: stretched instead
        {300, 200, {17, 0, 266, 199}},       // smaller than native: shrunk, still 4:3
        {0, 0, {0, 0, 0, 0}},                // minimised
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PictureRect(c.width, c.height), c.expected) << c.width << "x" << c.height;
    }
}

TEST(PictureRect, OpensAtTwiceNativeWhereTheDesktopHasRoom) {
    EXPECT_EQ(window::DefaultWindowSize(1600, 1200), (Rect{0, 0, 1280, 960}));
    EXPECT_EQ(window::DefaultWindowSize(1366, 740), (Rect{0, 0, 922, 691}));
    // Too small for the frame around it: the native size still, the window manager makes room.
    EXPECT_EQ(window::DefaultWindowSize(660, 500), (Rect{0, 0, 640, 480}));
}

TEST(PictureRect, NeverSmallerThanNativeUnlessTheDesktopIs) {
    EXPECT_EQ(window::MinimumWindowSize(1920, 1080), (Rect{0, 0, 640, 480}));
    EXPECT_EQ(window::MinimumWindowSize(600, 1024), (Rect{0, 0, 600, 480}));
    EXPECT_EQ(window::MinimumWindowSize(800, 400), (Rect{0, 0, 640, 400}));
    // Any window at least that large shows every native pixel at least once.
    for (const auto& [w, h] : {std::pair{640, 480}, {641, 1000}, {1000, 481}, {700, 530}}) {
        const Rect r = PictureRect(w, h);
        EXPECT_GE(r.width, 640) << w << "x" << h;
        EXPECT_GE(r.height, 480) << w << "x" << h;
    }
}

}  // namespace
