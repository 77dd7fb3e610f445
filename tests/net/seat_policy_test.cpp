// Who gets which cycle of a room: a table of the room's seats, a hello, and what it is granted.
#include <gtest/gtest.h>

#include "net/server/seat_policy.h"

namespace {

using net::Role;
using net::server::SeatHold;
using net::server::SeatHolds;

// Both are 32 hex digits and differ in content, so the row that offers kBen for alice's seat fails
// on a mismatch, not on a malformed token.
constexpr const char* kAlice = "0123456789abcdef0123456789abcdef";
constexpr const char* kBen = "fedcba9876543210fedcba9876543210";

// The rows together fix an order of precedence: asking to watch wins over a token, a matching
// token wins over the seat asked for, and only then does a named seat or the lowest free one
// count.
TEST(NetSeatPolicy, ChoosesAsTheTableSays) {
    // A fixed time instead of the real clock keeps the ages below exact; the hour keeps them after
    // the clock's zero point.
    const auto now = net::server::SeatClock::time_point{} + std::chrono::hours(1);
    const auto away = now - std::chrono::seconds(30);
    // Exactly the hold's length, so the rows using it pin the boundary: at that age the seat is
    // already free for others, yet its token still reclaims it if nobody has taken it.
    const auto gone = now - net::server::kSeatHold;
    const SeatHold alice{.name = "alice", .token = kAlice, .here = true};
    const SeatHold aliceAway{.name = "alice", .token = kAlice, .left = away};
    const SeatHold aliceGone{.name = "alice", .token = kAlice, .left = gone};
    const SeatHold ben{.name = "ben", .token = kBen, .here = true};
    const SeatHold bot = [] {
        SeatHold hold;
        hold.bot = true;
        return hold;
    }();
    struct Case {
        const char* what;
        // Indexed by cycle number, with entry 0 an unused filler. In {{}, alice, bot} alice has
        // cycle 1 and the bot cycle 2, and the entries left out are free, so the next player gets
        // 3.
        SeatHolds holds;
        Role role;
        // 0 in the rows that name no cycle, those asking for any seat or to watch.
        int seat;
        const char* name;
        const char* token;
        Role granted;
        int grantedSeat;
        // nullptr means the request must be granted. Watching because the room is full is such a
        // grant; being denied a cycle asked for by number is a refusal.
        const char* refusal;  // the sentence, when refused
    };
    const Case cases[] = {
        {"a link seats you on the lowest free cycle",
         {{{}, alice, bot}},
         Role::AnySeat,
         0,
         "ben",
         "",
         Role::Seat,
         3,
         nullptr},
        {"no free cycle: you watch",
         {{{}, alice, ben, bot, bot}},
         Role::AnySeat,
         0,
         "carol",
         "",
         Role::Watch,
         0,
         nullptr},
        {"a seat asked for, free", {{{}, alice}}, Role::Seat, 4, "ben", "", Role::Seat, 4, nullptr},
        {"a seat asked for, taken",
         {{{}, alice}},
         Role::Seat,
         1,
         "ben",
         "",
         Role::Watch,
         0,
         "cycle 1 is taken by alice"},
        {"a seat asked for, a bot's",
         {{{}, {}, bot}},
         Role::Seat,
         2,
         "ben",
         "",
         Role::Watch,
         0,
         "cycle 2 is a computer player's"},
        {"the name alone takes no seat",
         {{{}, aliceAway}},
         Role::Seat,
         1,
         "alice",
         "",
         Role::Watch,
         0,
         "cycle 1 is kept for alice, who left less than a minute ago"},
        {"the name alone, asking for none, gets another",
         {{{}, aliceAway}},
         Role::AnySeat,
         0,
         "alice",
         "",
         Role::Seat,
         2,
         nullptr},
        {"the token takes the seat back at once",
         {{{}, {}, aliceAway}},
         Role::AnySeat,
         0,
         "alice",
         kAlice,
         Role::Seat,
         2,
         nullptr},
        {"the token, while its seat is still here",
         {{{}, alice}},
         Role::Seat,
         3,
         "alice2",
         kAlice,
         Role::Seat,
         1,
         nullptr},
        {"the token after the hold, the seat not yet taken",
         {{{}, aliceGone}},
         Role::AnySeat,
         0,
         "alice",
         kAlice,
         Role::Seat,
         1,
         nullptr},
        {"a seat gone a minute is free for others",
         {{{}, aliceGone, ben}},
         Role::Seat,
         1,
         "carol",
         "",
         Role::Seat,
         1,
         nullptr},
        {"a wrong token is no token",
         {{{}, aliceAway}},
         Role::Seat,
         1,
         "alice",
         kBen,
         Role::Watch,
         0,
         "cycle 1 is kept for alice, who left less than a minute ago"},
        {"asking to watch watches, token or not",
         {{{}, aliceAway}},
         Role::Watch,
         0,
         "alice",
         kAlice,
         Role::Watch,
         0,
         nullptr},
    };
    for (const Case& c : cases) {
        net::Hello hello;
        hello.name = c.name;
        hello.role = c.role;
        hello.seat = c.seat;
        hello.token = c.token;
        const net::server::SeatChoice choice = net::server::ChooseSeat(c.holds, hello, now);
        EXPECT_EQ(choice.refused, c.refusal != nullptr) << c.what;
        if (c.refusal != nullptr) {
            EXPECT_EQ(choice.reason, "seat") << c.what;
            EXPECT_EQ(choice.sentence, c.refusal) << c.what;
            // A refused row is judged by its reason and sentence alone; its granted and
            // grantedSeat values are not compared.
            continue;
        }
        EXPECT_EQ(choice.role, c.granted) << c.what;
        EXPECT_EQ(choice.seat, c.grantedSeat) << c.what;
    }
}

TEST(NetSeatPolicy, TokensAreFreshAndComparedWhole) {
    const std::string a = net::server::NewToken();
    const std::string b = net::server::NewToken();
    EXPECT_TRUE(net::ValidToken(a)) << a;
    EXPECT_NE(a, b);
    EXPECT_TRUE(net::server::SameToken(a, a));
    EXPECT_FALSE(net::server::SameToken(a, b));
    // A matching prefix must not pass. This also needs tokens longer than 31 characters, since
    // otherwise substr would return the whole token.
    EXPECT_FALSE(net::server::SameToken(a, a.substr(0, 31)));
    // The empty string comes first here, so a comparison running only over its first argument's
    // length would wrongly match.
    EXPECT_FALSE(net::server::SameToken("", a));
}

}  // namespace
