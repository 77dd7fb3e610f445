// Rollback: news of a tick already run, brought some ticks later, takes the run back and forward
// again to the very state it would have had with the news in time; news older than every kept
// tick is left to the host. Each run is the whole program on the headless runner, in a child
// process of its own, so that every run starts from the program's first state.
#include "moments/rollback.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "game/state.h"
#include "hosts/headless/headless.h"
#include "moments/session.h"
#include "moments/state.h"
#include "recording/player.h"

namespace {

struct NewsCase {
    std::string name;
    int players;
    std::uint64_t newsTick;  // the tick whose poll the key belongs to
    std::uint64_t toldTick;  // the tick at whose start the news comes
    char key;
    std::size_t kept;  // ticks kept
    bool rollsBack;
    bool atEnd = false;  // told at the outcome of the match (toldTick 0): back into the match
};

void PrintTo(const NewsCase& c, std::ostream* os) {
    *os << c.name;
}

const NewsCase kCases[] = {
    {"TenTicksLate", 2, 50, 60, 's', 100, true},
    {"OneTickLate", 2, 50, 51, 'f', 100, true},
    // Cycle 1 turns right into cycle 2's trail sixty ticks on, inside the ticks run again.
    {"ACrashThatNowHappens", 3, 100, 170, 'f', 100, true},
    {"OlderThanWhatIsKept", 2, 50, 80, 's', 20, false},
    // Both cycles run into the top wall together; cycle 1's turn twenty ticks before makes it win
    // instead, and the news comes once the program shows that both crashed.
    {"AtTheMatchsEnd", 2, 440, 0, 'f', 100, true, true},
};

struct Outcome {
    std::uint64_t hash = 0;
    std::int16_t alive = 0;
    moments::rollback::Counts counts;
};

struct Run {
    NewsCase c;
    bool late = false;
    bool wentBack = false;
    bool inMatch = false;  // a tick of the match has run
    key_entry::Moment news;
    int pipe = -1;
};
Run run;

[[noreturn]] void WriteOutcome() {
    moments::State now;
    moments::Save(now);
    const Outcome outcome{
        .hash = moments::Hash(now), .alive = aliveCount, .counts = moments::rollback::Done()};
    if (::write(run.pipe, &outcome, sizeof outcome) != sizeof outcome) ::_exit(1);
    throw headless::ProgramEnded{0};
}

void AtTick(std::uint64_t tick) {
    if (tick == run.c.newsTick) {
        const key_entry::Place place = key_entry::SavePlace();
        run.news = {.clockMs = place.clockMs, .call = place.call + 1};
        if (!run.late)
            recording::Add({.moment = run.news,
                            .entry = {.key = {.character = static_cast<std::uint8_t>(run.c.key)}}});
    }
    if (tick != 0) run.inMatch = true;
    if (run.c.atEnd && tick == 0 && run.inMatch) {
        if (run.late && !run.wentBack) {
            run.wentBack = true;
            recording::Add({.moment = run.news,
                            .entry = {.key = {.character = static_cast<std::uint8_t>(run.c.key)}}});
            throw moments::rollback::GoBack{.at = run.news};
        }
        WriteOutcome();
    }
    if (run.late && !run.c.atEnd && tick == run.c.toldTick) {
        recording::Add({.moment = run.news,
                        .entry = {.key = {.character = static_cast<std::uint8_t>(run.c.key)}}});
        moments::rollback::Request(run.news);
    }
    if (!run.c.atEnd && tick == run.c.toldTick + 1) WriteOutcome();
}

// The whole program, the match started by the script, up to the tick after the news.
Outcome RunInChild(const NewsCase& c, bool late) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        run = {.c = c, .late = late, .news = {}, .pipe = fds[1]};
        if (::chdir(BRIM_BIN_DIR) != 0) ::_exit(1);
        headless::Script script;
        headless::ScriptError error;
        const std::string keys =
            "type 10\nkey Enter\ntype " + std::to_string(c.players) + "\nkey Enter\n";
        if (!headless::ParseScript(keys, script, error)) ::_exit(1);
        headless::Options options;
        if (!headless::Start(options, std::move(script))) ::_exit(1);
        moments::StartSession({});
        recording::Play({});
        moments::rollback::Start(
            c.kept, {.save = &headless::ScriptPlace, .load = &headless::LoadScriptPlace}, &AtTick);
        // News at a match's outcome unwinds the program, which goes on from the tick before it.
        try {
            moments::rollback::RunProgramGoingBack();
        } catch (const headless::ProgramEnded&) {
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    Outcome outcome;
    EXPECT_EQ(::read(fds[0], &outcome, sizeof outcome), static_cast<ssize_t>(sizeof outcome));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return outcome;
}

class News : public testing::TestWithParam<NewsCase> {};

TEST_P(News, LateNewsEndsWhereNewsInTimeDoes) {
    const NewsCase& c = GetParam();
    const Outcome inTime = RunInChild(c, false);
    const Outcome late = RunInChild(c, true);
    if (c.name == "ACrashThatNowHappens") {
        EXPECT_EQ(inTime.alive, c.players - 1);
    }
    if (c.atEnd) {
        EXPECT_EQ(inTime.alive, 1);  // cycle 1 won, where without its turn both crashed
    }
    EXPECT_EQ(inTime.counts.rollbacks, 0u);
    if (c.rollsBack) {
        EXPECT_EQ(late.hash, inTime.hash);
        EXPECT_EQ(late.alive, inTime.alive);
        EXPECT_EQ(late.counts.rollbacks, 1u);
        if (!c.atEnd) {
            EXPECT_EQ(late.counts.ticksRerun, c.toldTick - c.newsTick);
        }
    } else {
        EXPECT_NE(late.hash, inTime.hash);
        EXPECT_EQ(late.counts.rollbacks, 0u);
        EXPECT_EQ(late.counts.tooOld, 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(Ticks, News, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<NewsCase>& param) {
                             return param.param.name;
                         });

}  // namespace
