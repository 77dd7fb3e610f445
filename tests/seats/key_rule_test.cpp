// The rule of the bots' keys: which of the seats wanting a key at one poll goes, and how a bot
// allows for the time its key takes to act.
#include <gtest/gtest.h>

#include <array>

#include "platform/devices/video.h"
#include "seats/arena_view.h"
#include "seats/bot.h"
#include "seats/seating.h"

namespace {

constexpr int kGone = -1;  // a cycle not running
constexpr int kH = seats::kUrgencyHorizon;

TEST(KeyRule, TheCycleThatMustTurnSoonestGoesAndTheRotationSettlesTheRest) {
    // Cycle 3's keys keep the buffer through the next poll.
    const struct {
        const char* why;
        std::array<int, seats::kSeatCount> slack;
        std::array<bool, seats::kSeatCount> wants;
        int lastPresser;
        int chosen;
    } cases[] = {
        {"nobody wants a key", {3, 3, 3, 3}, {false, false, false, false}, 2, 0},
        {"alike: the first after the last presser", {3, 3, 3, 3}, {true, true, true, true}, 2, 3},
        {"alike, round the end of the seats",
         {kH, 9, kGone, kGone},
         {true, true, false, false},
         2,
         1},
        {"beyond the horizon all are alike",
         {kH, 40, kGone, kGone},
         {true, true, false, false},
         1,
         2},
        {"the sooner deadline wins over the rotation",
         {4, kGone, 1, 2},
         {true, false, true, true},
         2,
         3},
        {"a cycle about to crash goes first", {0, 5, 5, 5}, {true, true, true, true}, 1, 1},
        {"a wish of a cycle not running counts for nothing",
         {kGone, 4, kGone, kGone},
         {true, true, false, false},
         1,
         2},
        {"a two-part key goes while a crash now leaves others running",
         {0, kH, 4, kGone},
         {false, false, true, false},
         1,
         3},
        {"... not when a crash now may end the match, leaving its second character over",
         {0, kGone, 4, kGone},
         {false, false, true, false},
         1,
         0},
        {"... also when two go down together", {0, kGone, 4, 0}, {false, false, true, false}, 4, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(seats::PickPresser(c.slack, c.wants, c.lastPresser), c.chosen) << c.why;
}

TEST(KeyRule, SlackCountsTheTicksToTheFirstLethalPixelLandedOnAlikeForEverySeat) {
    // A trail pixel five rows above cycles 1 and 3, both heading up.
    static pc::Video video;  // large: kept off the stack
    video.mode = pc::VideoMode::Graphics;
    video.pixels[static_cast<std::size_t>(195 * pc::kScreenWidth + 100)] = 9;
    video.pixels[static_cast<std::size_t>(195 * pc::kScreenWidth + 300)] = 9;
    static seats::ArenaView view;
    view.cycles[0] = {.seen = true, .alive = true, .x = 100, .y = 200, .heading = seats::kUp};
    view.cycles[2] = view.cycles[0];
    EXPECT_EQ(seats::KeySlack(view, video, 1), 4);
    EXPECT_EQ(seats::KeySlack(view, video, 3), 4);  // its later keys are its own planning's
    // Fast, it lands on every other row and passes over (300, 195): nothing ahead of it.
    view.cycles[0] = {.seen = true, .alive = true, .x = 300, .y = 200, .heading = seats::kUp};
    EXPECT_EQ(seats::KeySlack(view, video, 1), 4);
    view.cycles[0].speed = 2;
    EXPECT_EQ(seats::KeySlack(view, video, 1), seats::kUrgencyHorizon);
    // A wall is lethal like a trail.
    view.cycles[0] = {.seen = true, .alive = true, .x = 637, .y = 300, .heading = seats::kRight};
    video.pixels[static_cast<std::size_t>(300 * pc::kScreenWidth + 638)] = 15;
    EXPECT_EQ(seats::KeySlack(view, video, 1), 0);
}

void Put(pc::Video& video, int x, int y, std::uint8_t colour) {
    video.pixels[static_cast<std::size_t>(y * pc::kScreenWidth + x)] = colour;
}

TEST(KeyRule, CycleThreeTurnsOnlyWhereItCanRunTheTwoPixelsBeforeItsNextKeyActs) {
    // Cycle 3 runs left into a trail pixel; its key now acts after its next pixel, (199, 99).
    // From there, down leaves one pixel before a trail and opens on the whole arena; up leads
    // into a small closed box. A cycle whose next key acts a tick after this one could turn down
    // and then aside; cycle 3 would land on the trail first.
    static pc::Video video;
    video.mode = pc::VideoMode::Graphics;
    for (int x = 0; x < pc::kScreenWidth; ++x)
        for (int y : {16, 17, 18, 478, 479})
            Put(video, x, y, 15);
    for (int y = 16; y < pc::kScreenHeight; ++y)
        for (int x : {0, 1, 2, 638, 639})
            Put(video, x, y, 15);
    for (int x = 190; x <= 210; ++x) {
        Put(video, x, 85, 14);
        if (x != 199) Put(video, x, 99, 14);  // (200, 99) is its head, (198, 99) the trail ahead
    }
    for (int y = 85; y <= 99; ++y) {
        Put(video, 190, y, 14);
        Put(video, 210, y, 14);
    }
    Put(video, 196, 93, 14);   // the box's cells are blocked on the coarse grid
    Put(video, 199, 101, 14);  // the pixel below the turn

    static seats::ArenaView view;
    seats::Look(view, video);
    ASSERT_TRUE(view.inMatch);
    view.cycles[2] = {.seen = true, .alive = true, .x = 200, .y = 99, .heading = seats::kLeft};
    for (const std::uint64_t seed : {1, 2, 3}) {
        seats::Bot bot = seats::MakeBot(3, seats::Level::Normal, seed);
        EXPECT_EQ(seats::Decide(bot, view, video, 0), seats::Control::Up) << "seed " << seed;
    }
}

}  // namespace
