// The session's start: what a new session or a replay gives the program (the start time of day,
// the processor class its probe finds) and the header its recording begins with.
#include "moments/session.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "cpuid/cpuid.h"
#include "keyentry/key_entry.h"
#include "moments/moments.h"
#include "platform/host.h"

namespace {

// Starts, replays or joins a session, then reads its effects from several sides: the header handed
// back, the start time key_entry reports and the processor class the probe or the host gives. A
// fake installer takes the place of real bots and notes its calls in the two globals here, so a
// test can tell whether bots were seated and which. The fixture resets the session and these
// globals before each test; the table of replays repeats that for every row, since its rows share
// one test.
int installs = 0;
std::vector<seats::BotSeat> installed;

void FakeInstall(const std::vector<seats::BotSeat>& bots, std::uint64_t, seats::AnswerWait) {
    ++installs;
    installed = bots;
}

// A missing start leaves startHundredths at 0 with startGiven false, so a recorded start of 0
// stays distinct from none at all. A missing class stays an empty optional.
recording::Recording Replay(std::optional<std::uint32_t> start, std::optional<std::int16_t> cpu) {
    recording::Recording replay;
    replay.isRecording = true;
    replay.header.startHundredths = start.value_or(0);
    replay.header.startGiven = start.has_value();
    replay.header.cpuClass = cpu;
    // Seat 3 is one that the replay test does not ask for in its own options (it asks for seat 1),
    // so finding 3 in the header shows which list was kept.
    replay.header.seats = {{.seat = 3, .kind = recording::Seat::Kind::Bot, .value = "hard"}};
    replay.entries = {{.moment = {.clockMs = 5, .call = 2}, .entry = {.key = {0x1C, '\r'}}}};
    return replay;
}

// The program's probe finds what the session says.
std::int16_t ProgramsClass() {
    // The class is read from the global CpuClass, so the probe has to run first; the read alone
    // would give what an earlier probe left there.
    IdentifyProcessor();
    return CpuClass;
}

class SessionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        moments::Reset(moments::Timing::ProgramClock);
        installs = 0;
        installed.clear();
    }
};

TEST_F(SessionTest, NewSessionNamesThisMachineAndSeatsTheBots) {
    seats::SeatOptions seated;
    seated.bots = {seats::BotSeat(2, seats::Level::Easy)};
    seated.pads = {{.seat = 4, .pad = 1}};
    const recording::Header header =
        moments::StartSession({.timeOfDay = 123456, .seats = seated, .installBots = &FakeInstall});
    EXPECT_EQ(header.startHundredths, 123456u);
    EXPECT_EQ(key_entry::StartTimeOfDay(), 123456u);
    EXPECT_EQ(header.cpuClass, std::optional<std::int16_t>(ClassifyProcessor()));
    EXPECT_EQ(ProgramsClass(), ClassifyProcessor());
    // One bot and one pad make two entries, the bot at index 0 and the pad at index 1. The
    // installer gets the bot alone.
    ASSERT_EQ(header.seats.size(), 2u);
    EXPECT_EQ(header.seats[0].seat, 2);
    EXPECT_EQ(header.seats[1].kind, recording::Seat::Kind::Pad);
    EXPECT_EQ(installs, 1);
    ASSERT_EQ(installed.size(), 1u);
    EXPECT_EQ(installed[0].seat, 2);
    EXPECT_FALSE(key_entry::Replaying());
}

TEST_F(SessionTest, ReplayKeepsItsHeaderAndPlaysWithoutBots) {
    struct Case {
        const char* name;
        std::optional<std::uint32_t> recordedStart;
        std::optional<std::uint32_t> clock;  // --clock
        std::optional<std::int16_t> cpu;
        std::uint32_t start;    // the session's start time of day
        std::int16_t programs;  // the class the program's probe finds
    };
    // The start comes from the clock if given (9000 over 7000), else from the recording (7000),
    // else from timeOfDay (55).
    const std::vector<Case> cases = {
        {"recorded start and class", 7000, std::nullopt, 2, 7000, 2},
        {"no x86 class (a page's)", 7000, std::nullopt, -1, 7000, -1},
        {"--clock over the recorded start", 7000, 9000, 3, 9000, 3},
        {"no clock line: now", std::nullopt, std::nullopt, 0, 55, 0},
        {"no cpu line (version 1): this machine's", 7000, std::nullopt, std::nullopt, 7000,
         ClassifyProcessor()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        moments::Reset(moments::Timing::ProgramClock);
        installs = 0;
        recording::Recording replay = Replay(c.recordedStart, c.cpu);
        seats::SeatOptions seated;
        seated.bots = {seats::BotSeat(1, seats::Level::Hard)};  // not seated in a replay
        const recording::Header header = moments::StartSession({.replay = &replay,
                                                                .timeOfDay = 55,
                                                                .clock = c.clock,
                                                                .seats = seated,
                                                                .installBots = &FakeInstall});
        EXPECT_EQ(header.startHundredths, c.start);
        EXPECT_EQ(key_entry::StartTimeOfDay(), c.start);
        // In the last row this stays empty although the probe finds a class: the header does not
        // take on this machine's.
        EXPECT_EQ(header.cpuClass, c.cpu);
        ASSERT_EQ(header.seats.size(), 1u);  // a replay recorded again keeps its seats
        EXPECT_EQ(header.seats[0].seat, 3);
        EXPECT_EQ(ProgramsClass(), c.programs);
        EXPECT_EQ(installs, 0);
        EXPECT_TRUE(key_entry::Replaying());
    }
}

TEST_F(SessionTest, RoomHeaderGivesStartAndClassUntilReset) {
    recording::Header header;
    header.startHundredths = 4242;
    header.cpuClass = -1;
    moments::JoinSession(header);
    EXPECT_EQ(key_entry::StartTimeOfDay(), 4242u);
    EXPECT_EQ(host::ProcessorClass(), -1);
    moments::Reset(moments::Timing::ProgramClock);
    EXPECT_EQ(host::ProcessorClass(), ClassifyProcessor());
}

}  // namespace
