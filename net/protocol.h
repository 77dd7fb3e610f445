// The network protocol: one text line per WebSocket message (docs/network-protocol.md).
//
// A room's server runs the program as the one authority and streams what entered the keyboard
// buffer; every client runs its own copy as a live replay of that stream. The stream's lines are
// the room's recording lines (docs/recording-format.md) with a few of the protocol's own between
// them: `at CALL MS` (how far the program has got), `hash CALL HASH` (video memory every
// kHashEvery calls) and `end CODE`. A client sends its hello, its key presses, pings and, when
// its picture disagrees, `mismatch`.
//
// Everything here parses outside bytes: every parser is bounded and refuses what it does not know.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "keyentry/key_entry.h"
#include "platform/devices/video.h"
#include "recording/lines.h"
#include "seats/bot_seat.h"

namespace net {

inline constexpr int kProtocolVersion = 1;
inline constexpr std::uint16_t kDefaultPort = 8787;
inline constexpr std::size_t kMaxClientMessage = 256;   // bytes; the server closes beyond it
inline constexpr std::size_t kMaxServerMessage = 4096;  // bytes; the client closes beyond it
inline constexpr std::size_t kMaxNameLength = 32;       // room and player names
inline constexpr std::size_t kMaxChatLength = 120;      // bytes of a chat line's text
inline constexpr std::size_t kTokenLength = 32;         // a seat token: 128 bits in hexadecimal
inline constexpr std::uint64_t kHashEvery = 256;  // calls between two `hash` lines (and blocks)
inline constexpr std::uint64_t kBlockProgressMs = 50;  // `at` while blocked for a key
// A key stamped for a moment further ahead of the room's clock than this is refused: the room
// holds a stamped key until its moment, and a client runs ahead of the room by its one-way time
// and a margin, far less than this.
inline constexpr std::uint64_t kMostStampAheadMs = 2000;
// The room holds at most this many stamped keys at once; beyond them a key is dropped.
inline constexpr std::size_t kMostHeldKeys = 64;

// Every client (the window, brimvolt-headless --join, the page) ends with these when the room's
// program did not end it.
inline constexpr int kStatusRefused = 10;     // the server refused the hello (or closed us)
inline constexpr int kStatusServerGone = 11;  // the stream ended without `end`
inline constexpr int kStatusMismatch = 12;    // the picture kept differing from the room's

// The build's id, which the hello carries: programs of different builds may not agree.
std::string_view BuildId();

// HOST[:PORT]/ROOM, also as the page's link http(s)://HOST[:PORT]/ROOM or ws://HOST[:PORT]/ROOM;
// wss:// is the page's alone (the desktop clients speak no TLS) and is refused with a sentence.
struct Address {
    std::string host;
    std::uint16_t port = kDefaultPort;
    std::string room;
    bool secure = false;  // https:// or wss://: TLS
};
// `secure` false (the desktop clients): a TLS address is refused with a sentence that says what
// to use instead.
bool ParseAddress(std::string_view text, Address& address, std::string& error, bool secure = false);

// Room and player names: 1 to 32 of A-Z a-z 0-9 _ -.
bool ValidName(std::string_view name);
// What a player is told of a room name that is not one: which names are allowed.
inline constexpr std::string_view kRoomNameRule =
    "a room's name is 1 to 32 letters, digits, _ or -";

// A seat token: 32 lower-case hexadecimal digits.
bool ValidToken(std::string_view token);

// A refusal's reason word and the server's sentence as one sentence for the player, the server's
// words quoted: `the server refused (seat): "cycle 2 is taken by ben-2"`.
std::string RefusalSentence(std::string_view refusedText);

// Each line below has one parse and one format, and every message kind is one row of its table in
// net/protocol.cpp: a new message is a kind here, its fields, and a row there (and a row of the
// table test, and its line in docs/network-protocol.md).

// What a hello asks for: a seat (`seat:N`), any free seat (`player`: the lowest free cycle, or
// watching when none is free) or to watch (`watch`).
enum class Role : std::uint8_t { Seat, AnySeat, Watch };

// `seat:N`, `player` (the lowest free cycle, else a spectator) or `watch`; `seat` is N, or 0.
bool ParseRole(std::string_view word, Role& role, int& seat);
std::string RoleWord(Role role, int seat);

// The computer players a hello asks for: `-`, or N:LEVEL,N:LEVEL... with each cycle once.
bool ParseBots(std::string_view word, std::vector<seats::BotSeat>& bots);
std::string BotsWord(const std::vector<seats::BotSeat>& bots);

struct Hello {
    int protocol = kProtocolVersion;
    std::string build;
    std::string room;
    std::string name;
    Role role = Role::AnySeat;
    int seat = 0;                      // 1 to 4 for Role::Seat
    std::vector<seats::BotSeat> bots;  // honoured when the hello makes the room
    std::string token;                 // a seat's token, to take it back ("": none)
    bool operator==(const Hello&) const = default;
};

// The moment a client's key is meant for: a host call and its clock, or (no call) the program
// clock alone, due at the first call whose clock reaches it.
struct KeyStamp {
    std::optional<std::uint64_t> call;
    std::uint64_t clockMs = 0;
    bool operator==(const KeyStamp&) const = default;
};

// What a client may send.
struct ClientMessage {
    enum class Kind : std::uint8_t { Hello, Key, Ping, Pong, Mismatch, Chat, Free, Owner, Bot };
    Kind kind = Kind::Ping;
    Hello hello;
    key_entry::Entry key;               // ctrlBreak or key
    std::optional<KeyStamp> stamp;      // key: the moment it is meant for (none: the room's next)
    std::string token;                  // ping, pong
    std::string text;                   // chat: the line; owner: the name ownership goes to
    int seat = 0;                       // free, bot: the cycle
    std::optional<seats::Level> level;  // bot: a built-in level, or none (`off`: it leaves)
    std::uint64_t call = 0;
    std::uint64_t hash = 0;
    bool operator==(const ClientMessage&) const = default;
};
// Nothing for a line that is not one of them; `why` says what was wrong.
std::optional<ClientMessage> ParseClientMessage(std::string_view line, std::string& why);
std::string ClientMessageLine(const ClientMessage& message);

// A cycle as the lobby shows it: free, a computer player's, or a person's who is here or gone
// (its seat held for its token for a while).
struct SeatPresence {
    enum class Kind : std::uint8_t { Free, Bot, Here, Away };
    Kind kind = Kind::Free;
    std::string name;                           // Here, Away
    seats::Level level = seats::Level::Normal;  // Bot
    bool operator==(const SeatPresence&) const = default;
};

// What a server may send. Recording lines are read by the recording's own parser; what they say
// together is the live replay's to check.
struct ServerMessage {
    enum class Kind : std::uint8_t {
        Welcome,
        Refused,
        Recording,
        At,
        Hash,
        End,
        Ping,
        Pong,
        Presence,
        Chat,
        Note
    };
    Kind kind = Kind::Ping;
    int protocol = 0;           // welcome
    std::string build;          // welcome
    std::string room;           // welcome
    Role role = Role::AnySeat;  // welcome
    int seat = 0;
    bool owner = false;
    std::string text;    // refused: reason and sentence; ping, pong: the token; chat; note
    std::string token;   // welcome: the seat's token ("": none)
    std::string name;    // presence: the owner ("": none); chat: who said it
    int spectators = 0;  // presence
    std::array<SeatPresence, 4> seats{};  // presence: cycles 1 to 4
    recording::Line line;                 // recording
    key_entry::Moment moment;             // at, hash (call only)
    std::uint64_t hash = 0;
    int code = 0;  // end
    bool operator==(const ServerMessage&) const = default;
};
std::optional<ServerMessage> ParseServerMessage(std::string_view line);
std::string ServerMessageLine(const ServerMessage& message);

// The lines of one kind, as the formats above write them, without their line feed.
std::string HelloLine(const Hello& hello);
std::string KeyLine(const key_entry::Entry& entry);
std::string KeyLine(const key_entry::Entry& entry, const KeyStamp& stamp);  // `key KEY CALL MS`
std::string MismatchLine(std::uint64_t call, std::uint64_t hash);
std::string WelcomeLine(const Hello& granted, bool owner);  // granted.token: the seat's
std::string RefusedLine(std::string_view reason, std::string_view sentence);
std::string AtLine(const key_entry::Moment& moment);
std::string HashLine(std::uint64_t call, std::uint64_t hash);
std::string EndLine(int code);
std::string PongLine(std::string_view token);
std::string ChatLine(std::string_view text);                         // a client's
std::string ChatLine(std::string_view name, std::string_view text);  // the server's
// The owner's `bot N LEVEL` (`bot N off`: none), which the server passes its room's process as it
// is.
std::string BotLine(int seat, std::optional<seats::Level> level);
// A sentence for one client alone: why the room did not do what it asked, or what it waits for.
std::string NoteLine(std::string_view text);

// What the server passes a room's process for a key: `key SEAT OWNER KEY [CALL|- MS]`, SEAT the
// sender's cycle (0 for none), OWNER 1 when the room's owner sent it, and the key's stamp if any.
struct RoomKey {
    int seat = 0;
    bool owner = false;
    key_entry::Entry key;  // ctrlBreak or key
    std::optional<KeyStamp> stamp;
    bool operator==(const RoomKey&) const = default;
};
std::optional<RoomKey> ParseRoomKeyLine(std::string_view line);
std::string RoomKeyLine(int seat, bool owner, const key_entry::Entry& entry,
                        const std::optional<KeyStamp>& stamp = std::nullopt);

// What the server passes a room's process for a computer player seated or removed: the owner's
// `bot SEAT LEVEL|off` (BotLine), only ever a built-in level.
struct RoomBot {
    int seat = 0;
    std::optional<seats::Level> level;  // none: the cycle's computer player leaves
    bool operator==(const RoomBot&) const = default;
};
std::optional<RoomBot> ParseRoomBotLine(std::string_view line);

// FNV-1a over what the screen shows: the mode, the text cells, the pixels and the palette.
std::uint64_t HashVideo(const pc::Video& video);

}  // namespace net
