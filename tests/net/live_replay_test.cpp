// The live replay's decisions, as every client takes them: what of the stream it takes, when a
// wait ends by the jitter buffer, when it fast-forwards, and when its picture or its block is
// not the room's.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>

#include "net/live_replay.h"
#include "platform/devices/video.h"
#include "recording/writer.h"

namespace {

using net::live::Stream;

// A stream welcomed, with its header, as every room's starts.
Stream Welcomed() {
    Stream stream;
    EXPECT_TRUE(net::live::Take(stream, "welcome 1 b room watch guest", 0).readable);
    std::istringstream header(recording::HeaderText({}));
    for (std::string line; std::getline(header, line);)
        EXPECT_TRUE(net::live::Take(stream, line, 0).readable) << line;
    return stream;
}

// `at` lines every 10 ms of clock from 0, at 1000 + clock + `late(i)` on the local clock.
template <typename Late>
Stream Arrived(int count, Late late) {
    Stream stream = Welcomed();
    for (int i = 0; i < count; ++i) {
        const std::uint64_t clock = 10 * static_cast<std::uint64_t>(i);
        const double now = 1000.0 + static_cast<double>(clock) + late(i);
        EXPECT_TRUE(
            net::live::Take(stream, "at " + std::to_string(i) + " " + std::to_string(clock), now)
                .readable);
    }
    return stream;
}

TEST(LiveReplay, JitterBufferPlaysAtThe95thPercentileOfLateness) {
    // One `at` in ten 30 ms late: the 95th percentile is 30, and a wait ends 32 ms after the
    // stream's earliest arrivals say its clock comes.
    const Stream often = Arrived(200, [](int i) { return i % 10 == 0 ? 30.0 : 0.0; });
    EXPECT_DOUBLE_EQ(net::live::PlayoutDeadline(often, 2000, 10, 2990), 1000 + 2000 + 32);
    // One in fifty late: past the 95th percentile, it does not hold the stream back.
    const Stream rarely = Arrived(200, [](int i) { return i % 50 == 0 ? 30.0 : 0.0; });
    EXPECT_DOUBLE_EQ(net::live::PlayoutDeadline(rarely, 2000, 10, 2990), 1000 + 2000 + 2);
    // Behind that schedule, a wait of 10 makes up at most 5: never a burst of ticks.
    EXPECT_DOUBLE_EQ(net::live::PlayoutDeadline(rarely, 2000, 10, 3500), 3505);
    // Nothing measured yet: the wait as it is.
    EXPECT_DOUBLE_EQ(net::live::PlayoutDeadline(Welcomed(), 2000, 10, 40), 50);
}

TEST(LiveReplay, JitterBufferPercentileOfScatteredLateness) {
    // Lateness all over the place, many of a kind: the deadline holds the 95th percentile exactly.
    for (const int count : {1, 2, 19, 20, 21, 333}) {
        std::mt19937 random(static_cast<unsigned>(count));
        std::vector<double> late(static_cast<std::size_t>(count));
        for (double& l : late)
            l = static_cast<double>(random() % 40) / 2;
        const Stream stream =
            Arrived(count, [&](int i) { return late[static_cast<std::size_t>(i)]; });
        const double floor = *std::min_element(late.begin(), late.end());
        std::vector<double> sorted = late;
        std::sort(sorted.begin(), sorted.end());
        const double p95 = sorted[sorted.size() * 95 / 100] - floor;
        EXPECT_DOUBLE_EQ(net::live::PlayoutDeadline(stream, 5000, 10, 0),
                         1000 + floor + 5000 + p95 + 2)
            << count;
    }
}

TEST(LiveReplay, JitterBufferForgetsAStallAfterFiveSeconds) {
    // The first 100 `at` lines (one second) came 400 ms late, then 7 s on time: the stall no
    // longer counts, and the floor is the stream's own.
    const Stream stream = Arrived(800, [](int i) { return i < 100 ? 400.0 : 0.0; });
    EXPECT_DOUBLE_EQ(net::live::PlayoutDeadline(stream, 8000, 10, 8990), 1000 + 8000 + 2);
    // Within the window, it does.
    const Stream recent = Arrived(300, [](int i) { return i >= 250 ? 400.0 : 0.0; });
    EXPECT_DOUBLE_EQ(net::live::PlayoutDeadline(recent, 3000, 10, 3990), 1000 + 3000 + 402);
}

TEST(LiveReplay, FastForwardsOnlyMoreThanASecondBehind) {
    const Stream stream = Arrived(201, [](int) { return 0.0; });  // covered to clock 2000
    EXPECT_FALSE(net::live::FastForwarding(stream, 1000));
    EXPECT_TRUE(net::live::FastForwarding(stream, 999));
    EXPECT_FALSE(net::live::FastForwarding(Welcomed(), 0));
}

TEST(LiveReplay, TakesTheStreamInOrderAndRefusesWhatGoesBack) {
    Stream stream;
    EXPECT_FALSE(net::live::Take(stream, "at 1 10", 0).readable);  // before the welcome
    EXPECT_EQ(net::live::Take(stream, "ping abc", 0).reply, "pong abc");
    stream = Welcomed();
    const std::string entry =
        recording::EntryLine({.clockMs = 20, .call = 3}, {.key = {0x31, 0x02}});
    const net::live::Took took = net::live::Take(stream, entry.substr(0, entry.size() - 1), 0);
    EXPECT_TRUE(took.readable && took.recordingLine);
    EXPECT_TRUE(net::live::Take(stream, "at 3 20", 0).readable);
    EXPECT_FALSE(net::live::Take(stream, "at 2 30", 0).readable);
    EXPECT_FALSE(net::live::Take(stream, "at 4 10", 0).readable);

    // The entry is due at its own call and clock, not before.
    std::vector<key_entry::Entry> due;
    EXPECT_TRUE(net::live::Covers(stream, {.clockMs = 20, .call = 3}));
    EXPECT_FALSE(net::live::Covers(stream, {.clockMs = 21, .call = 3}));
    net::live::TakeDue(stream, {.clockMs = 10, .call = 3}, due);
    EXPECT_TRUE(due.empty());
    EXPECT_EQ(net::live::NextClockInCall(stream, 3), 20u);
    net::live::TakeDue(stream, {.clockMs = 20, .call = 3}, due);
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(due[0].key.character, 0x31);

    // Blocked at call 3 after it: the room's clock moves on; once the room is past call 3 with
    // nothing more for it, this program is not the room's.
    using Kind = net::live::BlockStep::Kind;
    EXPECT_EQ(net::live::InBlock(stream, 3, 20).kind, Kind::None);
    EXPECT_TRUE(net::live::Take(stream, "at 3 70", 0).readable);
    EXPECT_EQ(net::live::InBlock(stream, 3, 20).clockMs, 70u);
    EXPECT_TRUE(net::live::Take(stream, "at 4 70", 0).readable);
    EXPECT_EQ(net::live::InBlock(stream, 3, 70).kind, Kind::Apart);
}

TEST(LiveReplay, PictureCheckedOnceACallAgainstTheRoomsHash) {
    Stream stream = Welcomed();
    const pc::Video video{};
    const std::uint64_t hash = net::HashVideo(video);
    EXPECT_TRUE(net::live::Take(stream, net::HashLine(256, hash), 0).readable);
    EXPECT_TRUE(net::live::Take(stream, net::HashLine(512, hash + 1), 0).readable);
    EXPECT_EQ(net::live::Disagreement(stream, 256, video), std::nullopt);
    EXPECT_EQ(net::live::Disagreement(stream, 300, video), std::nullopt);  // no hash there
    EXPECT_EQ(net::live::Disagreement(stream, 512, video), hash);
    EXPECT_EQ(net::live::Disagreement(stream, 512, video), std::nullopt);  // said once
    EXPECT_EQ(net::live::MismatchLine(512, hash),
              "mismatch 512" + net::HashLine(512, hash).substr(std::string("hash 512").size()));
    // Started again, the program looks afresh.
    net::live::Rewind(stream);
    EXPECT_EQ(net::live::Disagreement(stream, 512, video), hash);
}

}  // namespace
