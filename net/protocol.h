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
inline constexpr std::uint64_t kHashEvery = 256;  // calls between two `hash` lines (and blocks)
inline constexpr std::uint64_t kBlockProgressMs = 50;  // `at` while blocked for a key

// brimvolt-headless --join ends with these when the room's program did not end it.
inline constexpr int kStatusRefused = 10;     // the server refused the hello (or closed us)
inline constexpr int kStatusServerGone = 11;  // the stream ended without `end`
inline constexpr int kStatusMismatch = 12;    // the picture kept differing from the room's

// The build's id, which the hello carries: programs of different builds may not agree.
std::string_view BuildId();

// HOST[:PORT]/ROOM.
struct Address {
    std::string host;
    std::uint16_t port = kDefaultPort;
    std::string room;
};
bool ParseAddress(std::string_view text, Address& address, std::string& error);

// Room and player names: 1 to 32 of A-Z a-z 0-9 _ -.
bool ValidName(std::string_view name);

// Each line below has one parse and one format, and every message kind is one row of its table in
// net/protocol.cpp: a new message is a kind here, its fields, and a row there (and a row of the
// table test, and its line in docs/network-protocol.md).

enum class Role : std::uint8_t { Seat, Player, Watch };

// `seat:N`, `player` or `watch`; `seat` is N, or 0.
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
    Role role = Role::Player;
    int seat = 0;                      // 1 to 4 for Role::Seat
    std::vector<seats::BotSeat> bots;  // honoured when the hello makes the room
    bool operator==(const Hello&) const = default;
};

// What a client may send.
struct ClientMessage {
    enum class Kind : std::uint8_t { Hello, Key, Ping, Pong, Mismatch };
    Kind kind = Kind::Ping;
    Hello hello;
    key_entry::Entry key;  // ctrlBreak or key
    std::string token;     // ping, pong
    std::uint64_t call = 0;
    std::uint64_t hash = 0;
    bool operator==(const ClientMessage&) const = default;
};
// Nothing for a line that is not one of them; `why` says what was wrong.
std::optional<ClientMessage> ParseClientMessage(std::string_view line, std::string& why);
std::string ClientMessageLine(const ClientMessage& message);

// What a server may send. Recording lines are read by the recording's own parser; what they say
// together is the live replay's to check.
struct ServerMessage {
    enum class Kind : std::uint8_t { Welcome, Refused, Recording, At, Hash, End, Ping, Pong };
    Kind kind = Kind::Ping;
    int protocol = 0;          // welcome
    std::string build;         // welcome
    std::string room;          // welcome
    Role role = Role::Player;  // welcome
    int seat = 0;
    bool owner = false;
    std::string text;          // refused: reason and sentence; ping, pong: the token
    recording::Line line;      // recording
    key_entry::Moment moment;  // at, hash (call only)
    std::uint64_t hash = 0;
    int code = 0;  // end
    bool operator==(const ServerMessage&) const = default;
};
std::optional<ServerMessage> ParseServerMessage(std::string_view line);
std::string ServerMessageLine(const ServerMessage& message);

// The lines of one kind, as the formats above write them, without their line feed.
std::string HelloLine(const Hello& hello);
std::string KeyLine(const key_entry::Entry& entry);
std::string MismatchLine(std::uint64_t call, std::uint64_t hash);
std::string WelcomeLine(const Hello& granted, bool owner);
std::string RefusedLine(std::string_view reason, std::string_view sentence);
std::string AtLine(const key_entry::Moment& moment);
std::string HashLine(std::uint64_t call, std::uint64_t hash);
std::string EndLine(int code);
std::string PongLine(std::string_view token);

// What the server passes a room's process for a key: `key SEAT OWNER KEY`, SEAT the sender's
// cycle (0 for none), OWNER 1 when the room's owner sent it.
struct RoomKey {
    int seat = 0;
    bool owner = false;
    key_entry::Entry key;  // ctrlBreak or key
    bool operator==(const RoomKey&) const = default;
};
std::optional<RoomKey> ParseRoomKeyLine(std::string_view line);
std::string RoomKeyLine(int seat, bool owner, const key_entry::Entry& entry);

// FNV-1a over what the screen shows: the mode, the text cells, the pixels and the palette.
std::uint64_t HashVideo(const pc::Video& video);

}  // namespace net
