// The room's client as every host has it, over a transport of the test's: the names it takes, the
// keys pressed here going to the room, and where it stops (a picture not the room's, a stream
// that ends early or sends what it cannot read).
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "net/room_client.h"
#include "platform/devices/machine.h"
#include "recording/writer.h"

namespace {

namespace room = net::room_client;

std::vector<std::string> sent;
int closes = 0;

void Begin() {
    sent.clear();
    closes = 0;
    key_entry::Reset();
    room::Begin(
        {.send = [](const std::string& line) { sent.push_back(line); }, .close = [] { ++closes; }});
}

// Welcomed as `role`, the room's header taken, the stream installed as the key source.
// A client welcomed as `role`, given the header; `live`: and the room's present, as a client
// that joins at the start has it (a late joiner takes the history first, which holds no `at`).
void Joined(const std::string& role, bool live = true) {
    Begin();
    room::Take("welcome 1 b room " + role + " guest", 0);
    std::istringstream header(recording::HeaderText({}));
    for (std::string line; std::getline(header, line);)
        room::Take(line, 0);
    room::Take(live ? "at 0 0" : net::HashLine(0, 1), 0);
    recording::Header read;
    std::string error;
    bool refused = true;
    ASSERT_TRUE(room::Answered());
    ASSERT_TRUE(room::Header(read, error, refused)) << error;
    EXPECT_FALSE(refused);
    room::InstallSource();
}

TEST(RoomClient, DefaultNamesAreEveryClientsOwnAndFitTheLimit) {
    const std::string login32(32, 'a');
    struct Case {
        std::string login;
        net::Role role;
        int seat;
        std::uint32_t tag;
        std::string name;
    };
    const Case cases[] = {
        {"sam", net::Role::Seat, 2, 7, "sam-2"},
        {"sam", net::Role::AnySeat, 0, 7, "sam_7"},
        {"sam", net::Role::Watch, 0, 8, "sam_8"},
        {login32, net::Role::Seat, 2, 7, std::string(30, 'a') + "-2"},
        {login32, net::Role::Watch, 0, 4294967295u, std::string(21, 'a') + "_4294967295"},
        {"a.b", net::Role::Seat, 3, 7, "seat-3"},  // not a name: the role's word
        {"", net::Role::AnySeat, 0, 9, "player_9"},
    };
    for (const Case& c : cases) {
        const std::string name = room::DefaultName(c.login, c.role, c.seat, c.tag);
        EXPECT_EQ(name, c.name) << c.login;
        EXPECT_TRUE(net::ValidName(name)) << name;
    }
    // Never the owner's: a client without a seat is not the one with the seat, nor another tag's.
    EXPECT_NE(room::DefaultName("sam", net::Role::AnySeat, 0, 1),
              room::DefaultName("sam", net::Role::Watch, 0, 2));
    EXPECT_NE(room::DefaultName("sam", net::Role::Watch, 0, 1),
              room::DefaultName("sam", net::Role::Seat, 1, 1));
}

// What a player types in a lobby: a chat line, or the owner's commands; the rest is said why.
TEST(RoomClient, TypedLobbyLinesAreChatOrTheOwnersCommands) {
    struct Case {
        std::string typed;
        std::string line;  // "": refused
    };
    const Case cases[] = {
        {"hello all", "chat hello all"},
        {"  spaced  ", "chat spaced"},
        {"/free 2", "free 2"},
        {"/owner ben-2", "owner ben-2"},
        {"", ""},
        {"   ", ""},
        {"/free 5", ""},
        {"/free", ""},
        {"/owner no.name", ""},
        {"/kick ben", ""},
        {"/bot 3 hard", "bot 3 hard"},
        {"/bot 4 off", "bot 4 off"},
        {"/bot 3", ""},
        {"/bot 3 exec", ""},
        {"/bot 0 easy", ""},
        {std::string(net::kMaxChatLength, 'x'), "chat " + std::string(net::kMaxChatLength, 'x')},
        {std::string(net::kMaxChatLength + 1, 'x'), ""},
        {"bell\a", ""},
    };
    for (const Case& c : cases) {
        std::string why;
        const auto line = room::TypedLine(c.typed, why);
        EXPECT_EQ(line.value_or(""), c.line) << c.typed;
        EXPECT_EQ(why.empty(), line.has_value()) << c.typed << ": " << why;
    }
}

// The lobby's lines as a client tells them: who is where, then what was said, the room's notes
// to this client among them (a note has no name, and no name has a space).
TEST(RoomClient, LobbyLinesTellPresenceChatAndTheRoomsNotes) {
    Joined("watch");
    (void)room::NewLobbyLines();
    room::Take("presence ann 1 ann - bot:hard -", 0);
    room::Take("chat ann hi all", 0);
    room::Take("note only the room's owner may seat or remove a computer player", 0);
    const std::vector<std::string> lines = room::NewLobbyLines();
    const std::vector<std::string> want = {
        "ann owns the room", "cycle 1: ann",
        "cycle 2: free",     "cycle 3: computer player (hard)",
        "cycle 4: free",     "1 spectator",
        "ann: hi all",       "the room: only the room's owner may seat or remove a computer player",
    };
    EXPECT_EQ(lines, want);
    EXPECT_TRUE(room::NewLobbyLines().empty());
    EXPECT_TRUE(room::Waiting());
}

TEST(RoomClient, KeysPressedHereGoToTheRoomUnlessWatching) {
    Joined("seat:1");
    key_entry::Press({.key = {0x31, 0x02}});
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], net::KeyLine({.key = {0x31, 0x02}}));
    EXPECT_TRUE(pc::machine.keyboard.Empty());
    Joined("watch");
    key_entry::Press({.key = {0x31, 0x02}});
    EXPECT_TRUE(sent.empty());
    // Out of a room, a press is posted for the next host call.
    key_entry::Reset();
    key_entry::Press({.key = {0x31, 0x02}});
    EXPECT_TRUE(key_entry::WaitForPosted(0));
}

TEST(RoomClient, APictureNotTheRoomsTellsTheServerAndStartsAgain) {
    Joined("seat:1");
    const std::uint64_t mine = net::HashVideo(pc::machine.video);
    room::Take(net::HashLine(0, mine + 1), 0);
    const key_entry::Moment now = key_entry::BeginCall();
    ASSERT_TRUE(room::Passes(now));
    key_entry::EnterPosted();
    EXPECT_EQ(room::Stopped(), room::Stop::Apart);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], net::live::MismatchLine(0, mine));
}

TEST(RoomClient, StopsWhereTheStreamStopsOrCannotBeRead) {
    // The stream ends before it covers the call: the program stops there, the server gone.
    Joined("seat:1");
    room::Lost("the server closed the connection");
    key_entry::AdvanceClock(10);
    const key_entry::Moment now = key_entry::BeginCall();
    EXPECT_TRUE(room::Passes(now));  // nothing more will come
    key_entry::EnterPosted();
    EXPECT_EQ(room::Stopped(), room::Stop::Ended);
    EXPECT_EQ(room::StoppedStatus(), net::kStatusServerGone);
    EXPECT_EQ(room::StoppedText(), "the server closed the connection");
    EXPECT_EQ(room::InBlock(now.call, now.clockMs).kind, room::BlockStep::Kind::Stop);

    // A line that goes back: the connection ends, and nothing after it counts.
    Joined("seat:1");
    room::Take("at 5 50", 0);
    room::Take("at 4 50", 0);
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(room::Waiting());
    EXPECT_NE(room::StoppedText().find("cannot read"), std::string::npos);

    // Refused at the door: no header, and the server's words.
    Begin();
    room::Take("refused seat cycle 3 is dave's", 0);
    recording::Header header;
    std::string error;
    bool refused = false;
    ASSERT_TRUE(room::Answered());
    EXPECT_FALSE(room::Header(header, error, refused));
    EXPECT_TRUE(refused);
    EXPECT_EQ(room::StoppedStatus(), net::kStatusRefused);
}

}  // namespace

// A seated player's copy running ahead in a match: it passes calls without the stream, its own
// keys enter at once and go stamped, and what the stream then says of moments passed is news.
TEST(RoomClient, RunningAheadTakesNewsOfMomentsAlreadyPassed) {
    Joined("seat:1");
    room::InstallSource(nullptr, true);
    ASSERT_FALSE(room::AtTick(1, 0));
    const auto call = [](std::uint64_t ms) {
        key_entry::AdvanceClock(ms);
        const key_entry::Moment now = key_entry::BeginCall();
        EXPECT_TRUE(room::Passes(now));  // nothing covers it yet
        key_entry::EnterPosted();
        return now;
    };
    const auto entry = [](const key_entry::Moment& at, int seat, pc::BiosKey key) {
        std::string line = recording::EntryLine(
            at, {.key = key, .origin = key_entry::Origin::Keyboard, .seat = seat});
        line.pop_back();  // a message has no line feed
        room::Take(line, 0);
    };
    const pc::BiosKey s{0x73, 0x1F};
    call(10);
    sent.clear();
    room::PressHere({.key = s});
    const key_entry::Moment pressed = call(10);
    ASSERT_EQ(pc::machine.keyboard.Pop(), s);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], net::KeyLine({.key = s, .origin = key_entry::Origin::Keyboard, .seat = 1},
                                    {.call = std::nullopt, .clockMs = pressed.clockMs}));

    entry(pressed, 1, s);  // ours, where this copy entered it
    EXPECT_FALSE(room::AtTick(2, 0));
    entry(pressed, 2, {0x38, 0x48});  // another player's, for a moment passed
    EXPECT_EQ(room::AtTick(3, 0), pressed);
    EXPECT_EQ(room::AheadFigures().keysMoved, 0u);

    room::PressHere({.key = s});
    const key_entry::Moment moved = call(10);
    const key_entry::Moment later = call(10);
    entry(later, 1, s);  // the room took it late
    EXPECT_EQ(room::AtTick(4, 0), moved);
    EXPECT_EQ(room::AheadFigures().keysMoved, 1u);

    // A rollback the host could not make, or news left when the match is over: the program is
    // not the room's, and starts over without that counting as a disagreement.
    entry(later, 2, {0x38, 0x48});
    EXPECT_FALSE(room::AtTick(0, 0));
    room::Take(net::AtLine({.clockMs = 1000, .call = 100}), 0);
    call(10);
    EXPECT_EQ(room::Stopped(), room::Stop::Behind);
}

// A copy behind the room (a late joiner, or one catching up after a start) replays what the room
// already played, and waits for the stream until it knows where the room is: a key pressed there
// goes to the room as ever, unstamped, and enters nowhere until the stream brings it, so it can
// never be news too old to go back for.
TEST(RoomClient, ACopyBehindTheRoomSendsItsKeysAsEver) {
    Joined("seat:1", false);
    room::InstallSource(nullptr, true);
    ASSERT_FALSE(room::AtTick(1, 0));
    key_entry::AdvanceClock(10);
    const key_entry::Moment now = key_entry::BeginCall();
    // Still taking the history: no `at` yet says where the room is, so the copy waits for it.
    EXPECT_FALSE(room::Passes(now));
    EXPECT_FALSE(room::Ahead());
    room::Take(net::AtLine({.clockMs = 5000, .call = 400}), 0);  // the room is far on
    ASSERT_TRUE(room::Passes(now));
    key_entry::EnterPosted();
    pc::machine.keyboard.Clear();
    sent.clear();
    const pc::BiosKey s{0x73, 0x1F};
    room::PressHere({.key = s});
    key_entry::AdvanceClock(10);
    ASSERT_TRUE(room::Passes(key_entry::BeginCall()));
    key_entry::EnterPosted();
    EXPECT_FALSE(pc::machine.keyboard.Pop());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], net::KeyLine({.key = s, .origin = key_entry::Origin::Keyboard, .seat = 1}));
    EXPECT_EQ(room::AheadFigures().keysSent, 0u);
}

// A copy that went back to a tick's start takes the stream's entries and its own keys again from
// that tick's moment, and a hash the room confirmed is compared once nothing can change it.
TEST(RoomClient, RunningAheadGoesBackAndChecksConfirmedPictures) {
    Joined("seat:1");
    room::InstallSource(nullptr, true);
    room::AtTick(1, 0);
    const pc::BiosKey s{0x73, 0x1F};
    key_entry::AdvanceClock(10);
    const key_entry::Place before = key_entry::SavePlace();
    const key_entry::Moment now = key_entry::BeginCall();  // call 0: hashed
    room::PressHere({.key = s});
    key_entry::EnterPosted();
    const std::uint64_t mine = net::HashVideo(pc::machine.video);
    pc::machine.keyboard.Clear();
    room::AfterLoad(before);
    key_entry::LoadPlace(before);
    EXPECT_EQ(key_entry::BeginCall(), now);
    key_entry::EnterPosted();
    EXPECT_EQ(pc::machine.keyboard.Pop(), s);  // entered again, from what this copy kept

    std::string line =
        recording::EntryLine(now, {.key = s, .origin = key_entry::Origin::Keyboard, .seat = 1});
    line.pop_back();
    room::Take(line, 0);
    room::Take(net::HashLine(0, mine + 1), 0);
    EXPECT_FALSE(room::AtTick(2, 0));
    EXPECT_EQ(room::Stopped(), room::Stop::None);  // not covered yet: it may still change
    room::Take(net::AtLine({.clockMs = 30, .call = 2}), 0);
    room::AtTick(3, 0);
    EXPECT_EQ(room::Stopped(), room::Stop::Apart);
    EXPECT_EQ(sent.back(), net::live::MismatchLine(0, mine));
}
