// The protocol's lines, each read and written both ways, and the server's message reader: what a
// client may send, what closes its connection, and how the addresses read.
#include <gtest/gtest.h>

#include "net/message_reader.h"
#include "net/protocol.h"

namespace {

TEST(NetProtocol, Addresses) {
    // `host`, `port` and `room` count only where `ok` is true; in a refused row they are fillers
    // that nothing compares.
    struct Case {
        const char* text;
        bool ok;
        const char* host;
        int port;
        const char* room;
    };
    // An IPv6 host needs its brackets in the text and loses them in the result: "[::1]:8788/x" is
    // host "::1", port 8788. Ports run from 1 to 65535 in bare digits, so 0, 65536, an empty port
    // and "+80" are refused. The link forms drop a query, a fragment and one closing slash, but a
    // second path segment is refused.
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
        // The page's link and the WebSocket's forms, as a player pastes them.
        {"http://example.org:8787/den", true, "example.org", 8787, "den"},
        {"HTTP://example.org/den", true, "example.org", 80, "den"},
        {"http://127.0.0.1:9000/den?seat=1#x", true, "127.0.0.1", 9000, "den"},
        {"http://example.org:8787/den/", true, "example.org", 8787, "den"},
        {"ws://[::1]:8788/den", true, "::1", 8788, "den"},
        {"ws://example.org/den", true, "example.org", 80, "den"},
        {"https://example.org/den", false, "", 0, ""},  // TLS: the page's alone
        {"wss://example.org:8787/den", false, "", 0, ""},
        {"http://example.org:8787/", false, "", 0, ""},
        {"http://example.org:8787/bad.name", false, "", 0, ""},
        {"http://example.org:8787/a/b", false, "", 0, ""},
        {"http://user@example.org/den", false, "", 0, ""},
        {"ftp://example.org/den", false, "", 0, ""},
    };
    for (const Case& c : cases) {
        // Both are new for each row, so a host or a reason left by the row before cannot make this
        // one pass.
        net::Address address;
        std::string error;
        EXPECT_EQ(net::ParseAddress(c.text, address, error), c.ok) << c.text;
        if (!c.ok) {
            EXPECT_FALSE(error.empty()) << c.text;
            // A refused address is judged by its reason alone; what ParseAddress leaves in
            // `address` is not part of the contract tested here.
            continue;
        }
        EXPECT_EQ(address.host, c.host) << c.text;
        EXPECT_EQ(address.port, c.port) << c.text;
        EXPECT_EQ(address.room, c.room) << c.text;
    }
    // What each refusal tells the player.
    net::Address address;
    // From here `address` and `error` are shared by the calls below, so each check on `error` has
    // to stand right after the call that filled it.
    std::string error;
    EXPECT_FALSE(net::ParseAddress("wss://example.org/den", address, error));
    EXPECT_NE(error.find("ws://"), std::string::npos) << error;
    EXPECT_FALSE(
        net::ParseAddress("example.org/0123456789012345678901234567890123456789", address, error));
    // The room name here is 40 characters long, and the message must quote the naming rule itself,
    // so that its wording stays in one constant.
    EXPECT_NE(error.find(net::kRoomNameRule), std::string::npos) << error;
    // The page speaks TLS.
    ASSERT_TRUE(net::ParseAddress("https://example.org/den", address, error, true)) << error;
    // The last argument, true, is what lets https through: the same address is a refused row in
    // the table above. The scheme then sets `secure` and, as no port is written, 443.
    EXPECT_TRUE(address.secure);
    EXPECT_EQ(address.port, 443);
}

// The first word of a refusal is its code and goes in the parentheses; the rest is quoted after a
// colon. A code alone, as "slow", must leave neither a colon nor empty quotes.
TEST(NetProtocol, RefusalsReadAsOneSentence) {
    const std::pair<const char*, const char*> cases[] = {
        {"seat cycle 2 is taken by ben-2",
         "the server refused (seat): \"cycle 2 is taken by ben-2\""},
        {"ended the server is shutting down",
         "the server refused (ended): \"the server is shutting down\""},
        {"slow", "the server refused (slow)"},
    };
    for (const auto& [text, sentence] : cases)
        EXPECT_EQ(net::RefusalSentence(text), sentence);
}

// The parser alone is tested here, without a connection's state: a key line is fine without a
// hello before it, which the message reader would not allow.
TEST(NetProtocol, ClientMessages) {
    // Fields are parted by exactly one space, so a doubled, trailing or tab separator is refused.
    // An empty bot list is written `-` and cannot be left out. Cycles run from 1 to 4, and a list
    // may name a cycle once. Hexadecimal keys may be in either case, but a token only in lower
    // case. The clock 18446744073709551616 is 2^64, one more than 64 bits hold.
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
        // A stamp: the call (or `-`, the clock alone) and the clock, plain decimal within 64 bits.
        {"key 1C0D 812 4030", true},
        {"key break - 0", true},
        {"key 1C0D 812", false},
        {"key 1C0D - -5", false},
        {"key 1C0D -1 5", false},
        {"key 1C0D x 5", false},
        {"key 1C0D 1 +5", false},
        {"key 1C0D 1 0x10", false},
        {"key 1C0D 1 18446744073709551616", false},
        {"key 1C0D 1 5 6", false},
        {"ping abc123", true},
        {"pong abc123", true},
        {"ping a-b", false},
        {"mismatch 256 0123456789abcdef", true},
        {"mismatch 256 0123", false},
        {"hello 1 b den alice player - 0123", false},  // a token is 32 hexadecimal digits
        {"hello 1 b den alice player - 0123456789ABCDEF0123456789ABCDEF", false},
        {"chat ", false},
        {"chat    ", false},
        {"chat \x7f", false},
        {"free 0", false},
        {"free 5", false},
        {"owner ben.2", false},
        {"bot 3 hard", true},
        {"bot 4 off", true},
        {"bot 0 hard", false},
        {"bot 5 easy", false},
        {"bot 3 exec", false},  // a player's own program is never the room's to run
        {"bot 3 mean", false},
        {"bot 3", false},
        {"bot 3 hard 4", false},
        {"enter 0 0 keyboard 1C0D", false},
        {"", false},
    };
    // One character over the limit; the same line less its last character is exactly at the limit,
    // so both sides of the boundary are checked whatever the constant's value.
    const std::string longChat = "chat " + std::string(net::kMaxChatLength + 1, 'a');
    std::string ignored;
    EXPECT_FALSE(net::ParseClientMessage(longChat, ignored));
    EXPECT_TRUE(net::ParseClientMessage(longChat.substr(0, longChat.size() - 1), ignored));
    for (const auto& [line, ok] : cases) {
        std::string why;
        EXPECT_EQ(net::ParseClientMessage(line, why).has_value(), ok) << line;
        if (!ok) {
            // A refusal without a reason counts as a failure too: whoever calls the parser can
            // rely on `why` having words whenever there is no message.
            EXPECT_FALSE(why.empty()) << line;
        }
    }
    // What the client writes, the server reads back the same.
    net::Hello hello{.build = std::string(net::BuildId()),
                     .room = "den",
                     .name = "alice",
                     .role = net::Role::Seat,
                     .seat = 2,
                     .bots = {{3, seats::Level::Hard}, {4, seats::Level::Easy}},
                     .token = "0123456789abcdef0123456789abcdef"};
    std::string why;
    // The hello is written and read again by the program's own functions, so the two must agree on
    // the order of the fields, with the optional token last.
    const auto read = net::ParseClientMessage(net::HelloLine(hello), why);
    ASSERT_TRUE(read) << why;
    EXPECT_EQ(read->hello.build, hello.build);
    EXPECT_EQ(read->hello.seat, 2);
    EXPECT_EQ(read->hello.bots, hello.bots);
    EXPECT_EQ(read->hello.token, hello.token);
    // A key whose character byte is 0 must survive as well. The line puts the second byte first,
    // as {0x0D, 0x1C} is 1C0D, so this one travels as 4800.
    const auto key = net::ParseClientMessage(net::KeyLine({.key = {0x00, 0x48}}), why);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->key.key, (pc::BiosKey{0x00, 0x48}));
}

// Whether a hello has come, the client's role and what is left of its rates all belong to one
// reader, so each block starts with a new one.
TEST(NetProtocol, ReaderClosesOnWhatMustNotReachARoom) {
    using Verdict = net::MessageReader::Verdict;
    // The reader is handed the time with each message, so a fixed moment is enough, and the rate
    // checks below need no real waiting.
    const auto t0 = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    // These are reused by every block: `why` means something only right after a message that was
    // refused.
    net::ClientMessage m;
    std::string why;
    {
        net::MessageReader reader;
        EXPECT_EQ(reader.Take("key 1C0D", t0, m, why), Verdict::Malformed);  // before the hello
    }
    {
        net::MessageReader reader;
        ASSERT_EQ(reader.Take("hello 1 b den carol watch -", t0, m, why), Verdict::Ok);
        // A spectator may still answer and measure the connection; it is the key on the next line
        // that its role forbids.
        EXPECT_EQ(reader.Take("ping x", t0, m, why), Verdict::Ok);
        EXPECT_EQ(reader.Take("key 1C0D", t0, m, why), Verdict::Malformed);  // a spectator's
    }
    {
        net::MessageReader reader;
        ASSERT_EQ(reader.Take("hello 1 b den bob seat:2 -", t0, m, why), Verdict::Ok);
        // The second hello is word for word the first, and still refused: a connection says who it
        // is once, and cannot change its role or room later.
        EXPECT_EQ(reader.Take("hello 1 b den bob seat:2 -", t0, m, why), Verdict::Malformed);
    }
    {
        net::MessageReader reader;
        ASSERT_EQ(reader.Take("hello 1 b den bob seat:2 -", t0, m, why), Verdict::Ok);
        // One byte over the limit. The text is no valid message either, so getting Oversized and
        // not Malformed shows that the length is judged before the content.
        EXPECT_EQ(reader.Take(std::string(net::kMaxClientMessage + 1, 'k'), t0, m, why),
                  Verdict::Oversized);
        EXPECT_TRUE(why.starts_with("oversized "));
    }
    {
        // A burst of keys at once, then the rate: 20 more a second later.
        net::MessageReader reader;
        ASSERT_EQ(reader.Take("hello 1 b den bob seat:2 -", t0, m, why), Verdict::Ok);
        int taken = 0;
        // All keys come at the same moment, so nothing is refilled between them. The bound of 1000
        // makes a reader without a limit fail the count below instead of looping for ever.
        while (reader.Take("key 4B34", t0, m, why) == Verdict::Ok && taken < 1000)
            ++taken;
        EXPECT_EQ(taken, static_cast<int>(net::kKeyBurst));
        // The loop ended on the refused key, so `why` holds that key's reason.
        EXPECT_TRUE(why.starts_with("flood "));
        // A second reader, because the first has already refused a message. This one uses up the
        // burst exactly and is never refused before the clock moves.
        net::MessageReader again;
        ASSERT_EQ(again.Take("hello 1 b den bob seat:2 -", t0, m, why), Verdict::Ok);
        for (int i = 0; i < net::kKeyBurst; ++i)
            ASSERT_EQ(again.Take("key 4B34", t0, m, why), Verdict::Ok);
        // With the burst used up at t0, one second gives back kKeysPerSecond keys. A reader that
        // forgot to refill would take none here.
        const auto later = t0 + std::chrono::seconds(1);
        taken = 0;
        while (again.Take("key 4B34", later, m, why) == Verdict::Ok && taken < 1000)
            ++taken;
        EXPECT_EQ(taken, static_cast<int>(net::kKeysPerSecond));
    }
    {
        // Chat has a rate of its own, well below the keys'.
        net::MessageReader reader;
        // The role is a spectator's on purpose: it may not press keys, but it may chat.
        ASSERT_EQ(reader.Take("hello 1 b den carol watch -", t0, m, why), Verdict::Ok);
        int taken = 0;
        while (reader.Take("chat hi", t0, m, why) == Verdict::Ok && taken < 1000)
            ++taken;
        EXPECT_EQ(taken, static_cast<int>(net::kChatBurst));
        EXPECT_EQ(why, "flood too many chat lines");
    }
    {
        // The owner's commands, each a line to everyone in the room, have a rate of their own.
        net::MessageReader reader;
        ASSERT_EQ(reader.Take("hello 1 b den ann seat:1 -", t0, m, why), Verdict::Ok);
        int taken = 0;
        // Thirty lines of three kinds, and the loop goes on after a refusal. Separate rates for
        // each kind would let more than one burst through, so the total shows that the three share
        // one.
        for (const char* line : {"free 2", "owner ben", "bot 3 hard"})
            for (int i = 0; i < 10; ++i)
                if (reader.Take(line, t0, m, why) == Verdict::Ok) ++taken;
        EXPECT_EQ(taken, static_cast<int>(net::kCommandBurst));
        // The last lines sent are refused, so `why` still holds their reason when the loops are
        // done.
        EXPECT_EQ(why, "flood too many of the owner's commands");
    }
}

using Client = net::ClientMessage;
using Server = net::ServerMessage;

// Sets the kind and leaves every other field at its default. The test below compares whole
// messages, so a parser that fills a field its line does not carry is caught.
Client ClientSays(Client::Kind kind) {
    Client m;
    m.kind = kind;
    return m;
}
// The server's counterpart: a test names just the fields that its line carries.
Server ServerSays(Server::Kind kind) {
    Server m;
    m.kind = kind;
    return m;
}

// Every message of the protocol: its line and its value, both ways.
TEST(NetProtocol, EachLineReadsAsItIsWritten) {
    // Values first, then the table that pairs them with their lines. Each is built by hand, not by
    // the parser, so an error made alike in reading and writing still shows.
    Client hello = ClientSays(Client::Kind::Hello);
    hello.hello = {.protocol = 1,
                   .build = "1.0-abc",
                   .room = "den",
                   .name = "alice",
                   .role = net::Role::Seat,
                   .seat = 2,
                   .bots = {{3, seats::Level::Hard}, {4, seats::Level::Easy}},
                   .token = {}};
    Client rejoin = hello;
    rejoin.hello.token = "00112233445566778899aabbccddeeff";
    // Protocol 7 is read as it stands: the parser does not judge the version. With no bots set,
    // the line has `-` in their place.
    Client watcher = ClientSays(Client::Kind::Hello);
    watcher.hello.protocol = 7;
    watcher.hello.build = "b";
    watcher.hello.room = "Den_2-b";
    watcher.hello.name = "bob";
    watcher.hello.role = net::Role::Watch;
    Client key = ClientSays(Client::Kind::Key);
    key.key.key = {0x0D, 0x1C};
    Client ctrlBreak = ClientSays(Client::Kind::Key);
    ctrlBreak.key.ctrlBreak = true;
    // In a stamp the call is written before the clock: call 812 at 4030 ms gives "812 4030" after
    // the key.
    Client stamped = key;
    stamped.stamp = net::KeyStamp{.call = 812, .clockMs = 4030};
    // No call is written as `-`, and the clock is 2^64 - 1, the largest a stamp can carry.
    Client byClock = ctrlBreak;
    byClock.stamp = net::KeyStamp{.call = std::nullopt, .clockMs = 18446744073709551615u};
    Client ping = ClientSays(Client::Kind::Ping);
    ping.token = "abc123";
    Client pong = ClientSays(Client::Kind::Pong);
    pong.token = "Z";
    Client mismatch = ClientSays(Client::Kind::Mismatch);
    mismatch.call = 256;
    mismatch.hash = 0x0123456789abcdefull;
    // The two spaces after "gg" have to survive: the text is the rest of the line, not a list of
    // words to be joined again.
    Client chat = ClientSays(Client::Kind::Chat);
    chat.text = "gg  all, 1-0 (again)!";
    Client free = ClientSays(Client::Kind::Free);
    free.seat = 3;
    Client owner = ClientSays(Client::Kind::Owner);
    owner.text = "ben-2";
    Client bot = ClientSays(Client::Kind::Bot);
    bot.seat = 4;
    bot.level = seats::Level::Random;
    // `level` stays unset, which is how removing a computer player is said; the line writes it as
    // "off".
    Client noBot = ClientSays(Client::Kind::Bot);
    noBot.seat = 2;
    // The order matters: the checks after the loop pick lines by index, for example clients[6] for
    // the mismatch. A new row belongs at the end, or those indexes must move with it.
    const std::pair<const char*, Client> clients[] = {
        {"hello 1 1.0-abc den alice seat:2 3:hard,4:easy", hello},
        {"hello 7 b Den_2-b bob watch -", watcher},
        {"key 1C0D", key},
        {"key break", ctrlBreak},
        {"ping abc123", ping},
        {"pong Z", pong},
        {"mismatch 256 0123456789abcdef", mismatch},
        {"hello 1 1.0-abc den alice seat:2 3:hard,4:easy 00112233445566778899aabbccddeeff", rejoin},
        {"chat gg  all, 1-0 (again)!", chat},
        {"free 3", free},
        {"owner ben-2", owner},
        {"key 1C0D 812 4030", stamped},
        {"key break - 18446744073709551615", byClock},
        {"bot 4 random", bot},
        {"bot 2 off", noBot},
    };
    for (const auto& [line, value] : clients) {
        std::string why;
        const auto read = net::ParseClientMessage(line, why);
        ASSERT_TRUE(read) << line << ": " << why;
        // The line is read into a value and the value written back, so neither direction can
        // change without the other.
        EXPECT_TRUE(*read == value) << line;
        EXPECT_EQ(net::ClientMessageLine(value), line);
    }
    // The helpers that write one kind of line must give the same text as the general writer.
    EXPECT_EQ(net::HelloLine(hello.hello), clients[0].first);
    EXPECT_EQ(net::KeyLine(key.key), clients[2].first);
    EXPECT_EQ(net::MismatchLine(mismatch.call, mismatch.hash), clients[6].first);
    EXPECT_EQ(net::ChatLine(chat.text), clients[8].first);
    EXPECT_EQ(net::KeyLine(stamped.key, *stamped.stamp), clients[11].first);
    EXPECT_EQ(net::BotLine(4, seats::Level::Random), clients[13].first);
    EXPECT_EQ(net::BotLine(2, std::nullopt), clients[14].first);

    Server welcome = ServerSays(Server::Kind::Welcome);
    welcome.protocol = 1;
    welcome.build = "b";
    welcome.room = "den";
    welcome.role = net::Role::Seat;
    welcome.seat = 3;
    welcome.owner = true;
    Server guest = ServerSays(Server::Kind::Welcome);
    guest.protocol = 1;
    guest.build = "b";
    guest.room = "den";
    guest.role = net::Role::AnySeat;
    Server refused = ServerSays(Server::Kind::Refused);
    refused.text = "seat cycle 2 is  taken";
    Server comment = ServerSays(Server::Kind::Recording);
    comment.line.text = "# BrimVOLT recording: the keys as they entered the keyboard buffer";
    Server version = ServerSays(Server::Kind::Recording);
    version.line.kind = recording::Line::Kind::Recording;
    version.line.version = 2;
    // A moment holds its clock first, but the line puts the call first: {20, 3} becomes "enter 3
    // 20". The key {0x31, 0x02} is written 0231, and cycle 2 follows the origin as "keyboard:2".
    Server entry = ServerSays(Server::Kind::Recording);
    entry.line.kind = recording::Line::Kind::Enter;
    entry.line.entry = {{20, 3}, {.key = {0x31, 0x02}, .seat = 2}};
    Server at = ServerSays(Server::Kind::At);
    at.moment = {3400, 12};
    // The hash is padded to 16 digits, so 255 becomes 00000000000000ff.
    Server hash = ServerSays(Server::Kind::Hash);
    hash.moment.call = 0;
    hash.hash = 255;
    Server end = ServerSays(Server::Kind::End);
    end.code = -1;
    Server serverPing = ServerSays(Server::Kind::Ping);
    serverPing.text = "t0";
    // Without ownership the word is "guest", and the token comes after it as the last field.
    Server seated = welcome;
    seated.owner = false;
    seated.token = "ffeeddccbbaa99887766554433221100";
    // `name` is the room's owner. The array counts from 0 and the cycles from 1, so seats[3] is
    // cycle 4; seats[2] is left unset and reads as `-`.
    Server presence = ServerSays(Server::Kind::Presence);
    presence.name = "alice";
    presence.spectators = 2;
    presence.seats[0] = {net::SeatPresence::Kind::Here, "alice"};
    presence.seats[1] = {net::SeatPresence::Kind::Away, "ben-2"};
    presence.seats[3] = {net::SeatPresence::Kind::Bot, "", seats::Level::Hard};
    Server empty = ServerSays(Server::Kind::Presence);
    Server said = ServerSays(Server::Kind::Chat);
    said.name = "ben-2";
    said.text = "who owns  this?";
    Server note = ServerSays(Server::Kind::Note);
    note.text = "cycle 2 is ben-2's: free it first";
    // Picked by index below as well, so new rows go at the end.
    const std::pair<const char*, Server> servers[] = {
        {"welcome 1 b den seat:3 owner", welcome},
        {"welcome 1 b den player guest", guest},
        {"refused seat cycle 2 is  taken", refused},
        {"# BrimVOLT recording: the keys as they entered the keyboard buffer", comment},
        {"recording 2", version},
        {"enter 3 20 keyboard:2 0231", entry},
        {"at 12 3400", at},
        {"hash 0 00000000000000ff", hash},
        {"end -1", end},
        {"ping t0", serverPing},
        {"welcome 1 b den seat:3 guest ffeeddccbbaa99887766554433221100", seated},
        {"presence alice 2 alice ben-2:away - bot:hard", presence},
        {"presence - 0 - - - -", empty},
        {"chat ben-2 who owns  this?", said},
        {"note cycle 2 is ben-2's: free it first", note},
    };
    for (const auto& [line, value] : servers) {
        const auto read = net::ParseServerMessage(line);
        ASSERT_TRUE(read) << line;
        EXPECT_TRUE(*read == value) << line;
        EXPECT_EQ(net::ServerMessageLine(value), line);
    }
    EXPECT_EQ(net::RefusedLine("seat", "cycle 2 is  taken"), servers[2].first);
    EXPECT_EQ(net::AtLine(at.moment), servers[6].first);
    EXPECT_EQ(net::HashLine(0, 255), servers[7].first);
    EXPECT_EQ(net::EndLine(-1), servers[8].first);
    EXPECT_EQ(net::PongLine("t0"), "pong t0");
    EXPECT_EQ(net::ChatLine("ben-2", "who owns  this?"), servers[13].first);
    EXPECT_EQ(net::NoteLine(note.text), servers[14].first);
    // A note must have words: nothing at all, or spaces alone, is refused.
    EXPECT_FALSE(net::ParseServerMessage("note "));
    EXPECT_FALSE(net::ParseServerMessage("note   "));
    // No version or build is set here, yet the line must carry protocol 1 and this program's
    // build. No token is set either, so the line ends at "guest".
    net::Hello granted;
    granted.room = "den";
    granted.role = net::Role::Watch;
    EXPECT_EQ(net::WelcomeLine(granted, false),
              "welcome 1 " + std::string(net::BuildId()) + " den watch guest");

    // What the server passes a room: the sender's cycle and ownership, and the key.
    const std::pair<const char*, net::RoomKey> roomKeys[] = {
        {"key 0 1 011B", {0, true, {.key = {0x1B, 0x01}}, std::nullopt}},
        {"key 4 0 break", {4, false, {.ctrlBreak = true}, std::nullopt}},
        {"key 2 0 1C0D 812 4030", {2, false, {.key = {0x0D, 0x1C}}, net::KeyStamp{812, 4030}}},
        {"key 0 1 break - 7", {0, true, {.ctrlBreak = true}, net::KeyStamp{std::nullopt, 7}}},
    };
    // The cycle runs from 0 to 4, where 0 is a sender without one, who may still be the owner, and
    // ownership is a single 0 or 1. "key 2 0 1C0D 812 4030" is thus cycle 2, not the owner, the
    // key, then its stamp.
    for (const auto& [line, value] : roomKeys) {
        const auto read = net::ParseRoomKeyLine(line);
        ASSERT_TRUE(read) << line;
        EXPECT_EQ(*read, value) << line;
        EXPECT_EQ(net::RoomKeyLine(value.seat, value.owner, value.key, value.stamp), line);
    }
    // Near misses of that form: a cycle of 5 or 10, an ownership of 2, separators other than one
    // space, a missing key, another kind of line, and a stamp cut short, negative or too long.
    for (const char* line :
         {"key 5 0 1C0D", "key 1 2 1C0D", "key 1 0 1C0D x", "key 10 0 1C0D", "key 1  0 1C0D",
          "key 3x1y1C0D", "key 1 0", "hello 1 0 1C0D", "key 1 0 1C0D 5", "key 1 0 1C0D - x",
          "key 1 0 1C0D -5 5", "key 1 0 1C0D 1 2 3"})
        EXPECT_FALSE(net::ParseRoomKeyLine(line)) << line;
    // ... and for a computer player seated or removed: the owner's line as it came.
    EXPECT_EQ(net::ParseRoomBotLine("bot 3 hard"), (net::RoomBot{3, seats::Level::Hard}));
    EXPECT_EQ(net::ParseRoomBotLine("bot 1 off"), (net::RoomBot{1, std::nullopt}));
    // The list of levels is as strict here as for a client, and a valid line of another kind is no
    // bot line either.
    for (const char* line : {"bot 3 exec", "bot 9 hard", "key 0 1 011B", "free 3"})
        EXPECT_FALSE(net::ParseRoomBotLine(line)) << line;

    // The bot list of a hello (and of a room's command line).
    std::vector<seats::BotSeat> bots;
    // The list keeps the order it was written in, cycle 4 before cycle 1, and so comes back as the
    // same word.
    ASSERT_TRUE(net::ParseBots("4:random,1:normal", bots));
    EXPECT_EQ(bots,
              (std::vector<seats::BotSeat>{{4, seats::Level::Random}, {1, seats::Level::Normal}}));
    EXPECT_EQ(net::BotsWord(bots), "4:random,1:normal");
    EXPECT_EQ(net::BotsWord({}), "-");
}

TEST(NetProtocol, ServerLines) {
    EXPECT_EQ(net::ParseServerMessage("at 12 3400")->moment, (key_entry::Moment{3400, 12}));
    EXPECT_EQ(net::ParseServerMessage("end -1")->code, -1);
    EXPECT_EQ(net::ParseServerMessage("end 255")->code, 255);
    // An exit code stops at 255, which the line before reads; 256 is refused, not cut down to fit.
    EXPECT_FALSE(net::ParseServerMessage("end 256"));
    EXPECT_EQ(net::ParseServerMessage("hash 0 00000000000000ff")->hash, 255u);
    // A recording's own line comes through as kind Recording. The same text from a client is
    // refused, so a player cannot enter keys into the stream directly.
    EXPECT_EQ(net::ParseServerMessage("enter 0 0 keyboard 1C0D")->kind,
              net::ServerMessage::Kind::Recording);
    EXPECT_TRUE(net::ParseServerMessage("welcome 1 b den seat:3 owner")->owner);
    EXPECT_FALSE(net::ParseServerMessage("at 1"));
    EXPECT_FALSE(net::ParseServerMessage("at 1 x"));
    EXPECT_FALSE(net::ParseServerMessage("welcome 1 b den seat:9 owner"));
    EXPECT_FALSE(net::ParseServerMessage("surprise"));
    // A message is a line without its line feed; one left on the end makes it unreadable, so a
    // caller strips it first.
    EXPECT_FALSE(net::ParseServerMessage(std::string("at 1 2\n")));
    // Recording lines are read as a recording reads them; a stream is never cut.
    for (const char* line :
         {"cut", "recording 3", "enter 1 2 keyboard", "enter 1 2 keyboard 1C0", "seat 9 bot hard",
          "clock 25:00:00", "enter  1 2 keyboard 1C0D", "welcome 1 b den/x seat:1 owner", "refused",
          "# a\tcomment", "welcome 1 b den seat:1 owner x", "presence - 0 - - -",
          "presence a 0 - - - bot:mean", "presence a 0 a:gone - - -", "chat ben", "chat ben ",
          "chat b.n hi"})
        EXPECT_FALSE(net::ParseServerMessage(line)) << line;
}

}  // namespace
