/*
 * Turns single lines of text into typed messages and back, for both directions of the protocol. A
 * parser checks length and printable ASCII first, takes the kinds with free text apart by hand,
 * then splits the rest into words and finds a constant table row by first word and word count;
 * that row holds the kind's reader and writer. The formatters go the other way and check nothing,
 * so a field that breaks the parsers' rules gives a line the other side refuses. An address parser
 * and a hash of the screen stand beside them, and no state is kept between calls.
 */
#include "net/protocol.h"

#include <charconv>

#include "recording/lines.h"

#include "build_id.h"  // generated at every build: BRIM_BUILD_ID

namespace net {

namespace {

using Words = std::vector<std::string_view>;

// Splits on single spaces; an empty word (two spaces, a leading or trailing one) is malformed.
bool SplitWords(std::string_view line, Words& words, std::size_t most) {
    words.clear();
    std::size_t at = 0;
    while (true) {
        const std::size_t space = line.find(' ', at);
        // At the last word `space` is npos, and npos - at is still more than what remains, so
        // substr stops at the end of the line.
        const std::string_view word = line.substr(at, space - at);
        // The limit is tested before the word is added: with `most` 8, a ninth word refuses the
        // whole line instead of being dropped. An empty line fails here too, so on success
        // words[0] exists.
        if (word.empty() || words.size() == most) return false;
        words.push_back(word);
        if (space == std::string_view::npos) return true;
        at = space + 1;
    }
}

// Accepts 0x20 to 0x7E, so tabs, line feeds and non-ASCII bytes are out. A byte from 0x80 up fails
// either way: it is below 0x20 where char is signed and above 0x7E where it is not.
bool Printable(std::string_view text) {
    for (const char c : text)
        if (c < 0x20 || c > 0x7E) return false;
    return true;
}

// Reads a whole word as a number, or gives nothing. Signs are refused for signed types as well, so
// a Number<int> is never negative; ReadEnd takes the minus off itself. Twenty characters are
// enough for the largest 64-bit value, 18446744073709551615.
template <typename T>
std::optional<T> Number(std::string_view text, int base = 10) {
    T value{};
    if (text.empty() || text.size() > 20 || text[0] == '+' || text[0] == '-') return std::nullopt;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // from_chars stops at the first character that is no digit: `12x` reads as 12 with `end` at
    // the x, so the end has to be compared as well. A value too large for T is reported in `ec`.
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The word a ping carries and its pong returns: 1 to 32 ASCII letters and digits. It is not a
// seat's token, which ValidToken checks.
bool Token(std::string_view text) {
    if (text.empty() || text.size() > 32) return false;
    for (const char c : text)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

// `break` or four hexadecimal digits, as recordings have keys.
bool ParseKey(std::string_view text, key_entry::Entry& entry) {
    entry = {};
    return recording::ParseKey(text, entry);
}

// A key's stamp: CALL (or `-`, the clock alone) and MS.
bool ParseStamp(std::string_view callWord, std::string_view clockWord, KeyStamp& stamp) {
    stamp = {};
    // With `-` the call stays empty, which is how the rest of the code tells a stamp by clock
    // alone from a stamp for call 0.
    if (callWord != "-") {
        const auto call = Number<std::uint64_t>(callWord);
        if (!call) return false;
        stamp.call = *call;
    }
    const auto clock = Number<std::uint64_t>(clockWord);
    if (!clock) return false;
    stamp.clockMs = *clock;
    return true;
}

// The reverse of ParseStamp: call 42 at 1500 ms gives `42 1500`, and without a call it is `-
// 1500`. There are two words in both cases, which the word counts in the tables rely on.
std::string StampWords(const KeyStamp& stamp) {
    return (stamp.call ? std::to_string(*stamp.call) : std::string("-")) + " " +
           std::to_string(stamp.clockMs);
}

// Writes the lowest four bits at the right end and shifts, so 255 becomes `00000000000000ff`. The
// leading zeros matter, because ReadCallHash takes exactly 16 digits.
std::string Hex16(std::uint64_t value) {
    constexpr const char* kHex = "0123456789abcdef";
    std::string text(16, '0');
    for (int i = 15; i >= 0; --i, value >>= 4)
        text[static_cast<std::size_t>(i)] = kHex[value & 15];
    return text;
}

// The usual 64-bit FNV starting value and prime. Two programs can compare hashes only if both use
// the same pair.
constexpr std::uint64_t kFnvBasis = 14695981039346656037ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;

// One FNV-1a step: exclusive-or first, then multiply. The product wraps modulo 2^64, which is well
// defined for an unsigned type and part of the algorithm.
void Mix(std::uint64_t& hash, std::uint8_t byte) {
    hash = (hash ^ byte) * kFnvPrime;
}

}  // namespace

// The id travels as one word in hello and welcome, and both readers take at most 64 bytes, so it
// must hold no space and stay within that length.
std::string_view BuildId() {
    return BRIM_BUILD_ID;
}

// Space, comma and colon are excluded, so a name stays one word on a line and ReadSeatPresence can
// cut `:away` from its end without taking part of the name.
bool ValidName(std::string_view name) {
    if (name.empty() || name.size() > kMaxNameLength) return false;
    for (const char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-'))
            return false;
    return true;
}

// Upper-case digits are refused here, although the hash reader, which goes through from_chars,
// takes both cases.
bool ValidToken(std::string_view token) {
    if (token.size() != kTokenLength) return false;
    for (const char c : token)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Splits at the first space only, so the reason must be a single word and the sentence may hold
// spaces. `full` alone, or with nothing after its space, gives `the server refused (full)`.
std::string RefusalSentence(std::string_view refusedText) {
    const std::size_t space = refusedText.find(' ');
    const std::string_view reason = refusedText.substr(0, space);
    const std::string_view sentence =
        space == std::string_view::npos ? std::string_view{} : refusedText.substr(space + 1);
    if (sentence.empty()) return "the server refused (" + std::string(reason) + ")";
    return "the server refused (" + std::string(reason) + "): \"" + std::string(sentence) + "\"";
}

// Works from the outside in: scheme, query and fragment, room, host, port. The address is filled
// as the parts pass, so after a false return it may be half filled and only `error` is meant for
// use.
bool ParseAddress(std::string_view text, Address& address, std::string& error, bool secure) {
    address = {};
    // The page's link and the WebSocket's own forms name the port their scheme implies.
    struct Scheme {
        std::string_view prefix;
        std::uint16_t port;
        bool tls;
    };
    constexpr Scheme kSchemes[] = {{"http://", 80, false},
                                   {"https://", 443, true},
                                   {"ws://", 80, false},
                                   {"wss://", 443, true}};
    for (const Scheme& scheme : kSchemes) {
        if (text.size() < scheme.prefix.size()) continue;
        std::string lower(text.substr(0, scheme.prefix.size()));
        for (char& c : lower)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (lower != scheme.prefix) continue;
        if (scheme.tls && !secure) {
            error =
                "this client speaks no TLS: open the link in a browser, or join with "
                "ws://HOST:PORT/ROOM or HOST:PORT/ROOM";
            return false;
        }
        text.remove_prefix(scheme.prefix.size());
        address.port = scheme.port;
        address.secure = scheme.tls;
        break;
    }
    // A link's query or fragment, and one trailing slash, say nothing of the room.
    text = text.substr(0, text.find_first_of("?#"));
    // The query and fragment are gone by now, so a slash inside them cannot be taken for the one
    // before the room.
    const std::size_t firstSlash = text.find('/');
    if (firstSlash == std::string_view::npos || firstSlash + 1 == text.size()) {
        error =
            "an address is HOST[:PORT]/ROOM or the room's link http://HOST:PORT/ROOM, with the "
            "room's name after the slash";
        return false;
    }
    std::string_view roomText = text.substr(firstSlash + 1);
    // Only one slash is dropped: `den/` becomes `den`, while `den//` leaves `den/`, which
    // ValidName refuses.
    if (roomText.size() > 1 && roomText.back() == '/') roomText.remove_suffix(1);
    if (!ValidName(roomText)) {
        // At most 40 characters are quoted back, which keeps the sentence short however long the
        // input is.
        error = "'" + std::string(roomText.substr(0, 40)) +
                "' is no room: " + std::string(kRoomNameRule);
        return false;
    }
    address.room = std::string(roomText);
    std::string_view host = text.substr(0, firstSlash);
    std::string_view port;
    // Kept apart from `port` because `host:/den` names an empty port: that has to be an error, not
    // a fall back to the default.
    bool portGiven = false;
    if (!host.empty() && host[0] == '[') {  // [IPv6]:PORT
        const std::size_t close = host.find(']');
        if (close == std::string_view::npos) {
            error = "an IPv6 address goes in brackets: [::1]:8787/ROOM";
            return false;
        }
        if (close + 1 < host.size()) {
            if (host[close + 1] != ':') {
                error = "the port follows the host after a colon";
                return false;
            }
            port = host.substr(close + 2);
            portGiven = true;
        }
        // For `[::1]:8787` the closing bracket is at 4, so substr(1, 3) gives `::1`; the host is
        // stored without its brackets.
        host = host.substr(1, close - 1);
    } else if (const std::size_t colon = host.find(':'); colon != std::string_view::npos) {
        // The first colon ends a host without brackets. A bare `fe80::1` therefore becomes host
        // `fe80` and port `:1`, which the port check below refuses.
        port = host.substr(colon + 1);
        host = host.substr(0, colon);
        portGiven = true;
    }
    // 253 characters is the longest a DNS name can be. Refusing brackets and `@` keeps leftovers
    // of a malformed IPv6 address or a user name out of the host.
    if (host.empty() || host.size() > 253 || !Printable(host) ||
        host.find_first_of(" /[]@") != std::string_view::npos) {
        error = "the address has no host";
        return false;
    }
    address.host = std::string(host);
    if (portGiven) {
        // Read as 32 bits so that a value such as 70000 is still a number and meets the range
        // check; the cast below then loses nothing.
        const auto number = Number<std::uint32_t>(port);
        if (!number || *number == 0 || *number > 65535) {
            error = "a port is a number from 1 to 65535";
            return false;
        }
        address.port = static_cast<std::uint16_t>(*number);
    }
    return true;
}

// `seat` is set to 0 first, so it is nonzero only for `seat:1` to `seat:4`. On a false return
// `role` keeps what it had.
bool ParseRole(std::string_view word, Role& role, int& seat) {
    seat = 0;
    if (word == "player") {
        role = Role::AnySeat;
        return true;
    }
    if (word == "watch") {
        role = Role::Watch;
        return true;
    }
    // The length of exactly 6 leaves one digit after `seat:`, so `seat:12` and `seat:` both fail
    // and word[5] is within the word.
    if (word.size() == 6 && word.substr(0, 5) == "seat:" && word[5] >= '1' && word[5] <= '4') {
        role = Role::Seat;
        seat = word[5] - '0';
        return true;
    }
    return false;
}

std::string RoleWord(Role role, int seat) {
    switch (role) {
        case Role::Seat:
            return "seat:" + std::to_string(seat);
        case Role::Watch:
            return "watch";
        case Role::AnySeat:
            break;
    }
    return "player";
}

// `1:easy,3:hard` is cut at the comma at 6: the first item gives cycle 1, and the search goes on
// at 7. An empty word or a trailing comma leaves an empty item and is refused. After a false
// return `bots` may hold the items read before the bad one.
bool ParseBots(std::string_view word, std::vector<seats::BotSeat>& bots) {
    bots.clear();
    if (word == "-") return true;
    std::size_t at = 0;
    while (at <= word.size()) {
        const std::size_t comma = word.find(',', at);
        const std::string_view item = word.substr(at, comma - at);
        if (item.size() < 3 || item[1] != ':' || item[0] < '1' || item[0] > '4') return false;
        const auto level = seats::LevelNamed(item.substr(2));
        if (!level || bots.size() == 4) return false;
        const int seat = item[0] - '0';
        // A cycle may be named once: `2:easy,2:hard` is refused rather than letting the later
        // level win.
        for (const seats::BotSeat& bot : bots)
            if (bot.seat == seat) return false;
        bots.push_back({seat, *level});
        if (comma == std::string_view::npos) return true;
        at = comma + 1;
    }
    return false;
}

std::string BotsWord(const std::vector<seats::BotSeat>& bots) {
    std::string word;
    for (const seats::BotSeat& bot : bots) {
        if (!word.empty()) word += ',';
        word += std::to_string(bot.seat) + ":" + std::string(seats::LevelName(bot.level));
    }
    // No bots are written as `-`, because an empty word would leave two spaces together and
    // SplitWords would refuse the line.
    return word.empty() ? "-" : word;
}

namespace {

// A message kind: its first word, how many words it has with that one, how its words read into
// the message (false when they do not; `why` may say more) and how the message writes the words
// after the first.
template <typename Message>
struct Row {
    typename Message::Kind kind;
    std::string_view word;
    std::size_t words;
    bool (*read)(const Words& w, Message& m, std::string& why);
    std::string (*write)(const Message& m);
};

using ClientRow = Row<ClientMessage>;
using ServerRow = Row<ServerMessage>;

// Serves both hello rows, with 7 words and with 8, so w[7] is touched only after the count is
// tested. The protocol is parsed but not compared with kProtocolVersion here; that is left to the
// caller.
bool ReadHello(const Words& w, ClientMessage& m, std::string& why) {
    const auto protocol = Number<int>(w[1]);
    if (!protocol) {
        why = "hello takes a protocol version";
        return false;
    }
    Hello& hello = m.hello;
    hello.protocol = *protocol;
    hello.build = std::string(w[2]);
    hello.room = std::string(w[3]);
    hello.name = std::string(w[4]);
    // The chain both checks and fills: ParseRole and ParseBots write into the hello as they go,
    // and a failure stops before the later ones run.
    if (w[2].size() > 64 || !ValidName(w[3]) || !ValidName(w[4]) ||
        !ParseRole(w[5], hello.role, hello.seat) || !ParseBots(w[6], hello.bots) ||
        (w.size() == 8 && !ValidToken(w[7]))) {
        why = "hello takes a protocol, a build, a room, a name, a role, bots and a seat's token";
        return false;
    }
    if (w.size() == 8) hello.token = std::string(w[7]);
    return true;
}

std::string HelloWords(const ClientMessage& m) {
    const Hello& h = m.hello;
    // An empty token adds no word, giving the 7-word form, so the writer needs no separate version
    // for each row.
    return std::to_string(h.protocol) + " " + h.build + " " + h.room + " " + h.name + " " +
           RoleWord(h.role, h.seat) + " " + BotsWord(h.bots) +
           (h.token.empty() ? "" : " " + h.token);
}

// A chat line's text: printable, not blank, at most kMaxChatLength bytes.
bool ChatText(std::string_view text) {
    // The length counts bytes, which equals characters here because only ASCII passes.
    return !text.empty() && text.size() <= kMaxChatLength && Printable(text) &&
           text.find_first_not_of(' ') != std::string_view::npos;
}

// Takes the target field by reference because a client message keeps the word in `token` and a
// server message in `text`.
bool ReadToken(const Words& w, std::string& token) {
    if (!Token(w[1])) return false;
    token = std::string(w[1]);
    return true;
}

// CALL HASH, as `mismatch` and `hash` have them.
bool ReadCallHash(std::string_view callWord, std::string_view hashWord, std::uint64_t& call,
                  std::uint64_t& hash) {
    const auto number = Number<std::uint64_t>(callWord);
    // Exactly 16 digits, the full width of 64 bits, so a shortened hash is refused instead of
    // being read as a smaller value.
    const auto value = hashWord.size() == 16 ? Number<std::uint64_t>(hashWord, 16) : std::nullopt;
    if (!number || !value) return false;
    call = *number;
    hash = *value;
    return true;
}

std::string CallHashWords(std::uint64_t call, std::uint64_t hash) {
    return std::to_string(call) + " " + Hex16(hash);
}

// KEY, and its stamp CALL|- MS when it has one.
bool ReadKey(const Words& w, ClientMessage& m, std::string&) {
    if (!ParseKey(w[1], m.key)) return false;
    if (w.size() == 2) return true;
    // The stamp is created before it is read; if ParseStamp fails, ReadRow drops the whole message
    // and the half-read stamp with it.
    m.stamp.emplace();
    return ParseStamp(w[2], w[3], *m.stamp);
}

std::string KeyWords(const ClientMessage& m) {
    return recording::FormatKey(m.key) + (m.stamp ? " " + StampWords(*m.stamp) : "");
}

// `bot N LEVEL`: a built-in level only (a player's own program is never the room's to run), or
// `off`.
constexpr std::string_view kNoBot = "off";
bool ReadBot(const Words& w, ClientMessage& m, std::string& why) {
    const auto level = seats::LevelNamed(w[2]);
    // An unknown level and `off` both give an empty `level`, so the word itself must be compared
    // to tell a request to remove the bot from a typing error.
    if (w[1].size() != 1 || w[1][0] < '1' || w[1][0] > '4' || (!level && w[2] != kNoBot)) {
        why = "bot takes a cycle, 1 to 4, and a level (random, easy, normal, hard) or off";
        return false;
    }
    m.seat = w[1][0] - '0';
    m.level = level;
    return true;
}

// `chat` takes the rest of its line as it is: it is not in this table.
constexpr ClientRow kClientRows[] = {
    {ClientMessage::Kind::Hello, "hello", 7, ReadHello, HelloWords},
    {ClientMessage::Kind::Hello, "hello", 8, ReadHello, HelloWords},
    {ClientMessage::Kind::Key, "key", 2, ReadKey, KeyWords},
    {ClientMessage::Kind::Key, "key", 4, ReadKey, KeyWords},
    {ClientMessage::Kind::Ping, "ping", 2,
     [](const Words& w, ClientMessage& m, std::string&) { return ReadToken(w, m.token); },
     [](const ClientMessage& m) { return m.token; }},
    {ClientMessage::Kind::Pong, "pong", 2,
     [](const Words& w, ClientMessage& m, std::string&) { return ReadToken(w, m.token); },
     [](const ClientMessage& m) { return m.token; }},
    {ClientMessage::Kind::Mismatch, "mismatch", 3,
     [](const Words& w, ClientMessage& m, std::string&) {
         return ReadCallHash(w[1], w[2], m.call, m.hash);
     },
     [](const ClientMessage& m) { return CallHashWords(m.call, m.hash); }},
    {ClientMessage::Kind::Free, "free", 2,
     [](const Words& w, ClientMessage& m, std::string&) {
         if (w[1].size() != 1 || w[1][0] < '1' || w[1][0] > '4') return false;
         m.seat = w[1][0] - '0';
         return true;
     },
     [](const ClientMessage& m) { return std::to_string(m.seat); }},
    {ClientMessage::Kind::Owner, "owner", 2,
     [](const Words& w, ClientMessage& m, std::string&) {
         if (!ValidName(w[1])) return false;
         m.text = std::string(w[1]);
         return true;
     },
     [](const ClientMessage& m) { return m.text; }},
    {ClientMessage::Kind::Bot, "bot", 3, ReadBot,
     [](const ClientMessage& m) {
         return std::to_string(m.seat) + " " +
                std::string(m.level ? seats::LevelName(*m.level) : kNoBot);
     }},
};

// The sixth word is strictly `owner` or `guest`, and the optional seventh is the seat's token. As
// with hello, the protocol number is only parsed, and comparing it is the caller's.
bool ReadWelcome(const Words& w, ServerMessage& m, std::string&) {
    const auto protocol = Number<int>(w[1]);
    if (!protocol || w[2].size() > 64 || !ValidName(w[3]) || !ParseRole(w[4], m.role, m.seat) ||
        (w[5] != "owner" && w[5] != "guest") || (w.size() == 7 && !ValidToken(w[6])))
        return false;
    if (w.size() == 7) m.token = std::string(w[6]);
    m.protocol = *protocol;
    m.build = std::string(w[2]);
    m.room = std::string(w[3]);
    m.owner = w[5] == "owner";
    return true;
}

bool ReadEnd(const Words& w, ServerMessage& m, std::string&) {
    // The minus is taken off here because Number refuses signs. `-3` gives 3 and then -3; `--3`
    // still fails, since a sign is left after the first is cut. The range is -255 to 255.
    const bool negative = w[1].size() > 1 && w[1][0] == '-';
    const auto code = Number<std::uint32_t>(negative ? w[1].substr(1) : w[1]);
    if (!code || *code > 255) return false;
    m.code = negative ? -static_cast<int>(*code) : static_cast<int>(*code);
    return true;
}

std::string WelcomeWords(const ServerMessage& m) {
    return std::to_string(m.protocol) + " " + m.build + " " + m.room + " " +
           RoleWord(m.role, m.seat) + " " + (m.owner ? "owner" : "guest") +
           (m.token.empty() ? "" : " " + m.token);
}

// A cycle in `presence`: `-` free, `bot:LEVEL`, `NAME` here, `NAME:away` gone a while.
bool ReadSeatPresence(std::string_view word, SeatPresence& seat) {
    seat = {};
    if (word == "-") return true;
    if (word.starts_with("bot:")) {
        const auto level = seats::LevelNamed(word.substr(4));
        if (!level) return false;
        seat.kind = SeatPresence::Kind::Bot;
        seat.level = *level;
        return true;
    }
    constexpr std::string_view kAway = ":away";
    // The suffix is cut before the name is checked, as its colon would fail ValidName. `ben:away`
    // gives the name `ben`, and `:away` alone leaves an empty name and is refused.
    const bool away = word.ends_with(kAway);
    if (away) word.remove_suffix(kAway.size());
    if (!ValidName(word)) return false;
    seat.kind = away ? SeatPresence::Kind::Away : SeatPresence::Kind::Here;
    seat.name = std::string(word);
    return true;
}

// Must stay the mirror of ReadSeatPresence; a free seat leaves the switch and becomes `-`.
std::string SeatPresenceWord(const SeatPresence& seat) {
    switch (seat.kind) {
        case SeatPresence::Kind::Bot:
            return "bot:" + std::string(seats::LevelName(seat.level));
        case SeatPresence::Kind::Here:
            return seat.name;
        case SeatPresence::Kind::Away:
            return seat.name + ":away";
        case SeatPresence::Kind::Free:
            break;
    }
    return "-";
}

bool ReadPresence(const Words& w, ServerMessage& m, std::string&) {
    const auto spectators = Number<int>(w[2]);
    // The spectator count is bounded at 100000, and Number has already ruled out a minus sign.
    if ((w[1] != "-" && !ValidName(w[1])) || !spectators || *spectators > 100000) return false;
    m.name = w[1] == "-" ? std::string() : std::string(w[1]);
    m.spectators = *spectators;
    // Three words come before the seats, so cycle 1 is w[3] and cycle 4 is w[6]; that makes up the
    // 7 words of the table row.
    for (std::size_t i = 0; i < 4; ++i)
        if (!ReadSeatPresence(w[3 + i], m.seats[i])) return false;
    return true;
}

std::string PresenceWords(const ServerMessage& m) {
    std::string words = (m.name.empty() ? "-" : m.name) + " " + std::to_string(m.spectators);
    for (const SeatPresence& seat : m.seats)
        words += " " + SeatPresenceWord(seat);
    return words;
}

// `refused` and `chat` take the rest of their line as it is, and a recording line is the
// recording's to read: none of them is in this table.
constexpr ServerRow kServerRows[] = {
    {ServerMessage::Kind::Welcome, "welcome", 6, ReadWelcome, WelcomeWords},
    {ServerMessage::Kind::Welcome, "welcome", 7, ReadWelcome, WelcomeWords},
    {ServerMessage::Kind::Presence, "presence", 7, ReadPresence, PresenceWords},
    {ServerMessage::Kind::At, "at", 3,
     [](const Words& w, ServerMessage& m, std::string&) {
         const auto call = Number<std::uint64_t>(w[1]);
         const auto clock = Number<std::uint64_t>(w[2]);
         if (!call || !clock) return false;
         // The line has the call first, but the braces fill the clock first; swapping these two
         // would compile without complaint and exchange the values.
         m.moment = {*clock, *call};
         return true;
     },
     [](const ServerMessage& m) {
         return std::to_string(m.moment.call) + " " + std::to_string(m.moment.clockMs);
     }},
    {ServerMessage::Kind::Hash, "hash", 3,
     [](const Words& w, ServerMessage& m, std::string&) {
         return ReadCallHash(w[1], w[2], m.moment.call, m.hash);
     },
     [](const ServerMessage& m) { return CallHashWords(m.moment.call, m.hash); }},
    {ServerMessage::Kind::End, "end", 2, ReadEnd,
     [](const ServerMessage& m) { return std::to_string(m.code); }},
    {ServerMessage::Kind::Ping, "ping", 2,
     [](const Words& w, ServerMessage& m, std::string&) { return ReadToken(w, m.text); },
     [](const ServerMessage& m) { return m.text; }},
    {ServerMessage::Kind::Pong, "pong", 2,
     [](const Words& w, ServerMessage& m, std::string&) { return ReadToken(w, m.text); },
     [](const ServerMessage& m) { return m.text; }},
};

constexpr std::string_view kRefused = "refused";
constexpr std::string_view kChat = "chat";
constexpr std::string_view kNote = "note";

// The rest of a line after its first word and a space, for `refused`, `chat` and `note`.
std::optional<std::string_view> After(std::string_view line, std::string_view word) {
    // The space is tested as well as the word, so `chatter on` is not taken for `chat`. The rest
    // may be empty or hold several spaces, and the caller decides whether that is allowed.
    if (!line.starts_with(word) || !line.substr(word.size()).starts_with(' ')) return std::nullopt;
    return line.substr(word.size() + 1);
}

// Finds the row by first word and word count together, which is how `hello` and `key` each have
// two lengths. The readers index `w` without checking, relying on this match.
template <typename Message, std::size_t N>
std::optional<Message> ReadRow(const Row<Message> (&rows)[N], const Words& w, std::string& why) {
    for (const Row<Message>& row : rows) {
        if (row.word != w[0] || row.words != w.size()) continue;
        Message m;
        m.kind = row.kind;
        // A message whose reader fails is thrown away, so readers may fill fields before they have
        // checked everything.
        if (row.read(w, m, why)) return m;
        return std::nullopt;
    }
    return std::nullopt;
}

// Takes the first row of the kind. Where a kind has two rows they share one writer, which picks
// the length from the fields, so both rows must keep the same word and writer. A kind with no row
// gives an empty string.
template <typename Message, std::size_t N>
std::string WriteRow(const Row<Message> (&rows)[N], const Message& m) {
    for (const Row<Message>& row : rows)
        if (row.kind == m.kind) return std::string(row.word) + " " + row.write(m);
    return {};
}

}  // namespace

// The length is tested before anything is searched or copied, so an oversized line costs little.
std::optional<ClientMessage> ParseClientMessage(std::string_view line, std::string& why) {
    why.clear();
    Words w;
    if (line.size() > kMaxClientMessage || !Printable(line)) {
        why = "a message is one line of printable words";
        return std::nullopt;
    }
    // Chat is taken before the split because its text may hold several spaces in a row, which
    // SplitWords refuses.
    if (const auto text = After(line, kChat)) {
        if (!ChatText(*text)) {
            why = "a chat line is 1 to " + std::to_string(kMaxChatLength) +
                  " printable characters, not all spaces";
            return std::nullopt;
        }
        ClientMessage m;
        m.kind = ClientMessage::Kind::Chat;
        m.text = std::string(*text);
        return m;
    }
    // Eight is the word count of the longest row, a hello with a token; a longer row needs this
    // limit raised here as well.
    if (!SplitWords(line, w, 8)) {
        why = "a message is one line of printable words";
        return std::nullopt;
    }
    if (auto m = ReadRow(kClientRows, w, why)) return m;
    // Only hello and bot explain themselves. Other failures, including a known word with a wrong
    // argument or word count, get this general sentence, with at most 16 characters of the word
    // quoted.
    if (why.empty())
        why = "'" + std::string(w[0].substr(0, 16)) + "' is no message of this protocol";
    return std::nullopt;
}

std::string ClientMessageLine(const ClientMessage& message) {
    if (message.kind == ClientMessage::Kind::Chat) return std::string(kChat) + " " + message.text;
    return WriteRow(kClientRows, message);
}

// The free-text kinds come first, then the recording's lines, then the table, so a word the
// recording knows as a command never reaches kServerRows.
std::optional<ServerMessage> ParseServerMessage(std::string_view line) {
    if (line.size() > kMaxServerMessage || !Printable(line)) return std::nullopt;
    ServerMessage m;
    if (const auto text = After(line, kRefused)) {
        m.kind = ServerMessage::Kind::Refused;
        m.text = std::string(*text);
        return m;
    }
    if (const auto rest = After(line, kChat)) {
        // Name and text part at the first space; later spaces belong to the text. `chat ben hi
        // there` gives `ben` and `hi  there`.
        const std::size_t space = rest->find(' ');
        if (space == std::string_view::npos || !ValidName(rest->substr(0, space)) ||
            !ChatText(rest->substr(space + 1)))
            return std::nullopt;
        m.kind = ServerMessage::Kind::Chat;
        m.name = std::string(rest->substr(0, space));
        m.text = std::string(rest->substr(space + 1));
        return m;
    }
    if (const auto text = After(line, kNote)) {
        if (text->find_first_not_of(' ') == std::string_view::npos) return std::nullopt;
        m.kind = ServerMessage::Kind::Note;
        m.text = std::string(*text);
        return m;
    }
    // The recording's lines as the file has them, the comment first; a stream is never cut.
    std::string why;
    if (line.starts_with('#')) {
        m.kind = ServerMessage::Kind::Recording;
        m.line = *recording::ParseLine(line, why);
        return m;
    }
    Words w;
    if (!SplitWords(line, w, 8)) return std::nullopt;
    // The split serves to find the command and to refuse odd spacing; the recording's parser then
    // gets the whole line, not the words.
    if (const auto command = recording::CommandNamed(w[0])) {
        if (*command == recording::Line::Kind::Cut) return std::nullopt;
        auto read = recording::ParseLine(line, why);
        if (!read) return std::nullopt;
        m.kind = ServerMessage::Kind::Recording;
        m.line = std::move(*read);
        return m;
    }
    return ReadRow(kServerRows, w, why);
}

std::string ServerMessageLine(const ServerMessage& message) {
    switch (message.kind) {
        case ServerMessage::Kind::Refused:
            return std::string(kRefused) + " " + message.text;
        case ServerMessage::Kind::Recording:
            return recording::FormatLine(message.line);
        case ServerMessage::Kind::Chat:
            return std::string(kChat) + " " + message.name + " " + message.text;
        case ServerMessage::Kind::Note:
            return std::string(kNote) + " " + message.text;
        // A new kind with free text needs its own case above; without one it comes here, finds no
        // row and is written as an empty line.
        default:
            return WriteRow(kServerRows, message);
    }
}

std::string HelloLine(const Hello& hello) {
    ClientMessage m;
    m.kind = ClientMessage::Kind::Hello;
    m.hello = hello;
    return ClientMessageLine(m);
}

std::string KeyLine(const key_entry::Entry& entry) {
    ClientMessage m;
    m.kind = ClientMessage::Kind::Key;
    m.key = entry;
    return ClientMessageLine(m);
}

// The stamp turns `key KEY` into the four-word form, with `-` for the call when the stamp has only
// a clock.
std::string KeyLine(const key_entry::Entry& entry, const KeyStamp& stamp) {
    ClientMessage m;
    m.kind = ClientMessage::Kind::Key;
    m.key = entry;
    m.stamp = stamp;
    return ClientMessageLine(m);
}

std::string MismatchLine(std::uint64_t call, std::uint64_t hash) {
    ClientMessage m;
    m.kind = ClientMessage::Kind::Mismatch;
    m.call = call;
    m.hash = hash;
    return ClientMessageLine(m);
}

// Protocol and build are this program's own, not those in `granted`, so the client learns what the
// server runs. Room, role, seat and token come from `granted`.
std::string WelcomeLine(const Hello& granted, bool owner) {
    ServerMessage m;
    m.kind = ServerMessage::Kind::Welcome;
    m.protocol = kProtocolVersion;
    m.build = std::string(BuildId());
    m.room = granted.room;
    m.role = granted.role;
    m.seat = granted.seat;
    m.owner = owner;
    m.token = granted.token;
    return ServerMessageLine(m);
}

// `reason` has to be one word, since RefusalSentence takes everything up to the first space as the
// reason.
std::string RefusedLine(std::string_view reason, std::string_view sentence) {
    ServerMessage m;
    m.kind = ServerMessage::Kind::Refused;
    m.text = std::string(reason) + " " + std::string(sentence);
    return ServerMessageLine(m);
}

std::string AtLine(const key_entry::Moment& moment) {
    ServerMessage m;
    m.kind = ServerMessage::Kind::At;
    m.moment = moment;
    return ServerMessageLine(m);
}

// Only the call of the moment is used; the clock is not written, and ReadCallHash does not set it
// on the other side.
std::string HashLine(std::uint64_t call, std::uint64_t hash) {
    ServerMessage m;
    m.kind = ServerMessage::Kind::Hash;
    m.moment.call = call;
    m.hash = hash;
    return ServerMessageLine(m);
}

// A code outside -255 to 255 would be written as given but refused by ReadEnd.
std::string EndLine(int code) {
    ServerMessage m;
    m.kind = ServerMessage::Kind::End;
    m.code = code;
    return ServerMessageLine(m);
}

std::string PongLine(std::string_view token) {
    ServerMessage m;
    m.kind = ServerMessage::Kind::Pong;
    m.text = std::string(token);
    return ServerMessageLine(m);
}

// Neither this nor the overload with a name checks the text: a blank one, or one over
// kMaxChatLength, is written and then refused by the reader.
std::string ChatLine(std::string_view text) {
    ClientMessage m;
    m.kind = ClientMessage::Kind::Chat;
    m.text = std::string(text);
    return ClientMessageLine(m);
}

std::string ChatLine(std::string_view name, std::string_view text) {
    ServerMessage m;
    m.kind = ServerMessage::Kind::Chat;
    m.name = std::string(name);
    m.text = std::string(text);
    return ServerMessageLine(m);
}

std::string BotLine(int seat, std::optional<seats::Level> level) {
    ClientMessage m;
    m.kind = ClientMessage::Kind::Bot;
    m.seat = seat;
    m.level = level;
    return ClientMessageLine(m);
}

std::string NoteLine(std::string_view text) {
    ServerMessage m;
    m.kind = ServerMessage::Kind::Note;
    m.text = std::string(text);
    return ServerMessageLine(m);
}

// Goes through the client's own parser, so the cycle and level limits are the same at both steps;
// its explanation is dropped because the caller gets only a yes or no.
std::optional<RoomBot> ParseRoomBotLine(std::string_view line) {
    std::string why;
    const std::optional<ClientMessage> m = ParseClientMessage(line, why);
    if (!m || m->kind != ClientMessage::Kind::Bot) return std::nullopt;
    return RoomBot{m->seat, m->level};
}

// Shares the first word `key` with a client's key line but not its layout: a four-word line here
// is seat, owner and key, there a key and its stamp. The caller has to know which side a line came
// from.
std::optional<RoomKey> ParseRoomKeyLine(std::string_view line) {
    Words w;
    if (line.size() > kMaxClientMessage || !Printable(line) || !SplitWords(line, w, 6) ||
        (w.size() != 4 && w.size() != 6) || w[0] != "key" || w[1].size() != 1 || w[1][0] < '0' ||
        w[1][0] > '4' || (w[2] != "0" && w[2] != "1"))
        return std::nullopt;
    RoomKey key;
    key.seat = w[1][0] - '0';
    key.owner = w[2] == "1";
    if (!ParseKey(w[3], key.key)) return std::nullopt;
    // emplace creates the stamp and returns a reference to it, so the words are read straight into
    // the result. Five words were refused above, so w[5] exists.
    if (w.size() == 6 && !ParseStamp(w[4], w[5], key.stamp.emplace())) return std::nullopt;
    return key;
}

// Writes what ParseRoomKeyLine reads: seat 2, not the owner and no stamp gives `key 2 0 ` and then
// the key.
std::string RoomKeyLine(int seat, bool owner, const key_entry::Entry& entry,
                        const std::optional<KeyStamp>& stamp) {
    return "key " + std::to_string(seat) + (owner ? " 1 " : " 0 ") + recording::FormatKey(entry) +
           (stamp ? " " + StampWords(*stamp) : "");
}

// The result depends on the order of the bytes, so both sides must mix the same fields in the same
// sequence; adding or moving one changes every hash and makes differing builds report a mismatch.
std::uint64_t HashVideo(const pc::Video& video) {
    std::uint64_t hash = kFnvBasis;
    Mix(hash, static_cast<std::uint8_t>(video.mode));
    for (const pc::TextCell& cell : video.cells) {
        Mix(hash, cell.character);
        Mix(hash, cell.attribute);
    }
    for (const std::uint8_t pixel : video.pixels)
        Mix(hash, pixel);
    for (const pc::Rgb& rgb : video.palette) {
        Mix(hash, rgb.r);
        Mix(hash, rgb.g);
        Mix(hash, rgb.b);
    }
    Mix(hash, video.backgroundColour);
    return hash;
}

}  // namespace net
