// The protocol's parsers and the server's message reader: what a client may send, what closes its
// connection, and how the addresses read.
#include <gtest/gtest.h>

#include "net/message_reader.h"
#include "net/protocol.h"

namespace {

// ParseAddress splits a text of the form host, optional port, room. Without a port it fills in
// 8787, and an IPv6 host stands in square brackets, which are taken off: "[::1]:8788/x" gives the
// host "::1" and port 8788.
TEST(NetProtocol, Addresses) {
    struct Case {
        const char* text;
        bool ok;
        const char* host;
        int port;
        const char* room;
    };
    // Ports run from 1 to 65535 in bare digits, so 0, 65536, an empty port and "+80" are refused.
    // The room is required and keeps its upper and lower case; "../etc", "a b" and a name of 34
    // characters are refused.
    const Case cases[] = {
        {"example.org/den", true, "example.org", 8787, "den"},
        {"example.org:9000/Den_2-b", true, "example.org", 9000, "Den_2-b"},
        {"127.0.0.1:1/x", true, "127.0.0.1", 1, "x"},
        {"[::1]:8788/x", true, "::1", 8788, "x"},
        {"[::1]/x", true, "::1", 8787, "x"},
        {"example.org", false, "", 0, ""},
        {"example.org/", false, "", 0, ""},
        {"/den", false, "", 0, ""},
        {"host:0/den", false, "", 0, ""},
        {"host:65536/den", false, "", 0, ""},
        {"host:/den", false, "", 0, ""},
        {"host:+80/den", false, "", 0, ""},
        {"host/../etc", false, "", 0, ""},
        {"host/a b", false, "", 0, ""},
        {"host/0123456789012345678901234567890123", false, "", 0, ""},
        {"[::1/x", false, "", 0, ""},
    };
    for (const Case& c : cases) {
        net::Address address;
        std::string error;
        EXPECT_EQ(net::ParseAddress(c.text, address, error), c.ok) << c.text;
        // A refused address has to come with a reason; its host, port and room are not compared.
        if (!c.ok) {
            EXPECT_FALSE(error.empty()) << c.text;
            continue;
        }
        EXPECT_EQ(address.host, c.host) << c.text;
        EXPECT_EQ(address.port, c.port) << c.text;
        EXPECT_EQ(address.room, c.room) << c.text;
    }
}

// A client's line must fit its form exactly: one space between fields, none at the end, no field
// left out. A doubled space before the room is enough to refuse a hello.
TEST(NetProtocol, ClientMessages) {
    // Seats 0 and 5 are refused, and a bot seat may appear only once, so "2:hard,2:easy" fails. A
    // player without bots still has to send "-". The number after "hello" may be 7 as well as 1,
    // but not negative. A key is four hex digits in either case, or "break".
    const std::pair<const char*, bool> cases[] = {
        {"hello 1 1.0-abc den alice seat:1 -", true},
        {"hello 7 b den alice watch 2:hard,3:easy", true},
        {"hello 1 b den alice player 1:normal,2:random,3:easy,4:hard", true},
        {"hello 1 b den alice seat:5 -", false},
        {"hello 1 b den alice seat:0 -", false},
        {"hello 1 b den alice sit -", false},
        {"hello 1 b den alice player 2:hard,2:easy", false},
        {"hello 1 b den alice player 2:mean", false},
        {"hello 1 b den/x alice player -", false},
        {"hello 1 b den alice player", false},
        {"hello -1 b den alice player -", false},
        {"hello 1 b  den alice player -", false},
        {"key 1C0D", true},
        {"key 1c0d", true},
        {"key break", true},
        {"key 1C0", false},
        {"key 1C0D0", false},
        {"key +C0D", false},
        {"key 1C0D ", false},
        {"key\t1C0D", false},
        {"ping abc123", true},
        {"pong abc123", true},
        {"ping a-b", false},
        {"mismatch 256 0123456789abcdef", true},
        {"mismatch 256 0123", false},
        {"enter 0 0 keyboard 1C0D", false},
        {"", false},
    };
    for (const auto& [line, ok] : cases) {
        std::string why;
        EXPECT_EQ(net::ParseClientMessage(line, why).has_value(), ok) << line;
        if (!ok) {
            EXPECT_FALSE(why.empty()) << line;
        }
    }
    // What the client writes, the server reads back the same.
    net::Hello hello{.build = std::string(net::BuildId()),
                     .room = "den",
                     .name = "alice",
                     .role = net::Role::Seat,
                     .seat = 2,
                     .bots = {{3, seats::Level::Hard}, {4, seats::Level::Easy}}};
    std::string why;
    const auto read = net::ParseClientMessage(net::HelloLine(hello), why);
    // The lines below read through the result, so the test stops here if the hello was refused.
    ASSERT_TRUE(read) << why;
    EXPECT_EQ(read->hello.build, hello.build);
    EXPECT_EQ(read->hello.seat, 2);
    EXPECT_EQ(read->hello.bots, hello.bots);
    // An extended key has character 0, and that zero byte must survive the trip through text along
    // with the scan code.
    const auto key = net::ParseClientMessage(net::KeyLine({.key = {0x00, 0x48}}), why);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->key.key, (pc::BiosKey{0x00, 0x48}));
}

// A MessageReader carries state from one message to the next: whether the hello has come, what
// role it gave, and how many keys have been spent. Each block therefore starts a fresh reader.
// Time is passed in, so the rate limit is tested without waiting.
TEST(NetProtocol, ReaderClosesOnWhatMustNotReachARoom) {
    using Verdict = net::MessageReader::Verdict;
    // An hour past the clock's zero, so that the first message does not carry the same time as a
    // default time_point.
    const auto t0 = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    net::ClientMessage m;
    std::string why;
    {
        net::MessageReader reader;
        EXPECT_EQ(reader.Take("key 1C0D", t0, m, why), Verdict::Malformed);  // before the hello
    }
    {
        net::MessageReader reader;
        ASSERT_EQ(reader.Take("hello 1 b den carol watch -", t0, m, why), Verdict::Ok);
        EXPECT_EQ(reader.Take("ping x", t0, m, why), Verdict::Ok);
        EXPECT_EQ(reader.Take("key 1C0D", t0, m, why), Verdict::Malformed);  // a spectator's
    }
    {
        net::MessageReader reader;
        ASSERT_EQ(reader.Take("hello 1 b den bob seat:2 -", t0, m, why), Verdict::Ok);
        // Even a word-for-word repeat of the accepted hello is refused.
        EXPECT_EQ(reader.Take("hello 1 b den bob seat:2 -", t0, m, why), Verdict::Malformed);
    }
    {
        net::MessageReader reader;
        ASSERT_EQ(reader.Take("hello 1 b den bob seat:2 -", t0, m, why), Verdict::Ok);
        // One character over the limit. The text is no valid message either, so the verdict shows
        // that length counts before form.
        EXPECT_EQ(reader.Take(std::string(net::kMaxClientMessage + 1, 'k'), t0, m, why),
                  Verdict::Oversized);
        EXPECT_TRUE(why.starts_with("oversized "));
    }
    {
        // A burst of keys at once, then the rate: 20 more a second later.
        net::MessageReader reader;
        ASSERT_EQ(reader.Take("hello 1 b den bob seat:2 -", t0, m, why), Verdict::Ok);
        int taken = 0;
        // All keys carry the same time, so no allowance comes back during the loop. The cap of
        // 1000 ends it should the reader never refuse.
        while (reader.Take("key 4B34", t0, m, why) == Verdict::Ok && taken < 1000)
            ++taken;
        EXPECT_EQ(taken, static_cast<int>(net::kKeyBurst));
        EXPECT_TRUE(why.starts_with("flood "));
        net::MessageReader again;
        ASSERT_EQ(again.Take("hello 1 b den bob seat:2 -", t0, m, why), Verdict::Ok);
        // Spends exactly the burst without a refused key, which leaves the allowance empty at t0.
        for (int i = 0; i < net::kKeyBurst; ++i)
            ASSERT_EQ(again.Take("key 4B34", t0, m, why), Verdict::Ok);
        const auto later = t0 + std::chrono::seconds(1);
        taken = 0;
        while (again.Take("key 4B34", later, m, why) == Verdict::Ok && taken < 1000)
            ++taken;
        // One second restores one second's worth of keys and not the whole burst. The loop again
        // stays at a single moment, so nothing more is added while it counts.
        EXPECT_EQ(taken, static_cast<int>(net::kKeysPerSecond));
    }
}

TEST(NetProtocol, ServerLines) {
    // The line gives the call first and the clock second, while Moment holds the clock first: "at
    // 12 3400" is call 12 at 3400 ms.
    EXPECT_EQ(net::ParseServerMessage("at 12 3400")->moment, (key_entry::Moment{3400, 12}));
    // Exit codes are taken from -1 up to 255; 256 is already out of range.
    EXPECT_EQ(net::ParseServerMessage("end -1")->code, -1);
    EXPECT_EQ(net::ParseServerMessage("end 255")->code, 255);
    EXPECT_FALSE(net::ParseServerMessage("end 256"));
    EXPECT_EQ(net::ParseServerMessage("hash 0 00000000000000ff")->hash, 255u);
    // A recording's own line passes through as kind Recording. The same line from a client is
    // refused, as ClientMessages checks.
    EXPECT_EQ(net::ParseServerMessage("enter 0 0 keyboard 1C0D")->kind,
              net::ServerMessage::Kind::Recording);
    EXPECT_TRUE(net::ParseServerMessage("welcome 1 b den seat:3 owner")->owner);
    EXPECT_FALSE(net::ParseServerMessage("at 1"));
    EXPECT_FALSE(net::ParseServerMessage("at 1 x"));
    EXPECT_FALSE(net::ParseServerMessage("welcome 1 b den seat:9 owner"));
    EXPECT_FALSE(net::ParseServerMessage("surprise"));
    // A message must arrive without its line end; a trailing newline spoils an otherwise good
    // "at".
    EXPECT_FALSE(net::ParseServerMessage(std::string("at 1 2\n")));
}

}  // namespace
