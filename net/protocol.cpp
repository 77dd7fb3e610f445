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
        const std::string_view word = line.substr(at, space - at);
        if (word.empty() || words.size() == most) return false;
        words.push_back(word);
        if (space == std::string_view::npos) return true;
        at = space + 1;
    }
}

bool Printable(std::string_view text) {
    for (const char c : text)
        if (c < 0x20 || c > 0x7E) return false;
    return true;
}

template <typename T>
std::optional<T> Number(std::string_view text, int base = 10) {
    T value{};
    if (text.empty() || text.size() > 20 || text[0] == '+' || text[0] == '-') return std::nullopt;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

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

std::string Hex16(std::uint64_t value) {
    constexpr const char* kHex = "0123456789abcdef";
    std::string text(16, '0');
    for (int i = 15; i >= 0; --i, value >>= 4)
        text[static_cast<std::size_t>(i)] = kHex[value & 15];
    return text;
}

constexpr std::uint64_t kFnvBasis = 14695981039346656037ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;

void Mix(std::uint64_t& hash, std::uint8_t byte) {
    hash = (hash ^ byte) * kFnvPrime;
}

}  // namespace

std::string_view BuildId() {
    return BRIM_BUILD_ID;
}

bool ValidName(std::string_view name) {
    if (name.empty() || name.size() > kMaxNameLength) return false;
    for (const char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-'))
            return false;
    return true;
}

bool ParseAddress(std::string_view text, Address& address, std::string& error) {
    address = {};
    const std::size_t slash = text.rfind('/');
    if (slash == std::string_view::npos || !ValidName(text.substr(slash + 1))) {
        error = "an address is HOST[:PORT]/ROOM, the room 1 to 32 letters, digits, _ or -";
        return false;
    }
    address.room = std::string(text.substr(slash + 1));
    std::string_view host = text.substr(0, slash);
    std::string_view port;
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
        host = host.substr(1, close - 1);
    } else if (const std::size_t colon = host.find(':'); colon != std::string_view::npos) {
        port = host.substr(colon + 1);
        host = host.substr(0, colon);
        portGiven = true;
    }
    if (host.empty() || host.size() > 253 || !Printable(host) ||
        host.find_first_of(" /[]") != std::string_view::npos) {
        error = "the address has no host";
        return false;
    }
    address.host = std::string(host);
    if (portGiven) {
        const auto number = Number<std::uint32_t>(port);
        if (!number || *number == 0 || *number > 65535) {
            error = "a port is a number from 1 to 65535";
            return false;
        }
        address.port = static_cast<std::uint16_t>(*number);
    }
    return true;
}

bool ParseRole(std::string_view word, Role& role, int& seat) {
    seat = 0;
    if (word == "player") {
        role = Role::Player;
        return true;
    }
    if (word == "watch") {
        role = Role::Watch;
        return true;
    }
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
        case Role::Player:
            break;
    }
    return "player";
}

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
    if (w[2].size() > 64 || !ValidName(w[3]) || !ValidName(w[4]) ||
        !ParseRole(w[5], hello.role, hello.seat) || !ParseBots(w[6], hello.bots)) {
        why = "hello takes a protocol, a build, a room, a name, a role and bots";
        return false;
    }
    return true;
}

bool ReadToken(const Words& w, std::string& token) {
    if (!Token(w[1])) return false;
    token = std::string(w[1]);
    return true;
}

// CALL HASH, as `mismatch` and `hash` have them.
bool ReadCallHash(std::string_view callWord, std::string_view hashWord, std::uint64_t& call,
                  std::uint64_t& hash) {
    const auto number = Number<std::uint64_t>(callWord);
    const auto value = hashWord.size() == 16 ? Number<std::uint64_t>(hashWord, 16) : std::nullopt;
    if (!number || !value) return false;
    call = *number;
    hash = *value;
    return true;
}

std::string CallHashWords(std::uint64_t call, std::uint64_t hash) {
    return std::to_string(call) + " " + Hex16(hash);
}

constexpr ClientRow kClientRows[] = {
    {ClientMessage::Kind::Hello, "hello", 7, ReadHello,
     [](const ClientMessage& m) {
         const Hello& h = m.hello;
         return std::to_string(h.protocol) + " " + h.build + " " + h.room + " " + h.name + " " +
                RoleWord(h.role, h.seat) + " " + BotsWord(h.bots);
     }},
    {ClientMessage::Kind::Key, "key", 2,
     [](const Words& w, ClientMessage& m, std::string&) { return ParseKey(w[1], m.key); },
     [](const ClientMessage& m) { return recording::FormatKey(m.key); }},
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
};

bool ReadWelcome(const Words& w, ServerMessage& m, std::string&) {
    const auto protocol = Number<int>(w[1]);
    if (!protocol || w[2].size() > 64 || !ValidName(w[3]) || !ParseRole(w[4], m.role, m.seat) ||
        (w[5] != "owner" && w[5] != "guest"))
        return false;
    m.protocol = *protocol;
    m.build = std::string(w[2]);
    m.room = std::string(w[3]);
    m.owner = w[5] == "owner";
    return true;
}

bool ReadEnd(const Words& w, ServerMessage& m, std::string&) {
    const bool negative = w[1].size() > 1 && w[1][0] == '-';
    const auto code = Number<std::uint32_t>(negative ? w[1].substr(1) : w[1]);
    if (!code || *code > 255) return false;
    m.code = negative ? -static_cast<int>(*code) : static_cast<int>(*code);
    return true;
}

// `refused` takes the rest of its line as it is, and a recording line is the recording's to read:
// neither is in this table.
constexpr ServerRow kServerRows[] = {
    {ServerMessage::Kind::Welcome, "welcome", 6, ReadWelcome,
     [](const ServerMessage& m) {
         return std::to_string(m.protocol) + " " + m.build + " " + m.room + " " +
                RoleWord(m.role, m.seat) + " " + (m.owner ? "owner" : "guest");
     }},
    {ServerMessage::Kind::At, "at", 3,
     [](const Words& w, ServerMessage& m, std::string&) {
         const auto call = Number<std::uint64_t>(w[1]);
         const auto clock = Number<std::uint64_t>(w[2]);
         if (!call || !clock) return false;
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

template <typename Message, std::size_t N>
std::optional<Message> ReadRow(const Row<Message> (&rows)[N], const Words& w, std::string& why) {
    for (const Row<Message>& row : rows) {
        if (row.word != w[0] || row.words != w.size()) continue;
        Message m;
        m.kind = row.kind;
        if (row.read(w, m, why)) return m;
        return std::nullopt;
    }
    return std::nullopt;
}

template <typename Message, std::size_t N>
std::string WriteRow(const Row<Message> (&rows)[N], const Message& m) {
    for (const Row<Message>& row : rows)
        if (row.kind == m.kind) return std::string(row.word) + " " + row.write(m);
    return {};
}

}  // namespace

std::optional<ClientMessage> ParseClientMessage(std::string_view line, std::string& why) {
    why.clear();
    Words w;
    if (line.size() > kMaxClientMessage || !Printable(line) || !SplitWords(line, w, 8)) {
        why = "a message is one line of printable words";
        return std::nullopt;
    }
    if (auto m = ReadRow(kClientRows, w, why)) return m;
    if (why.empty())
        why = "'" + std::string(w[0].substr(0, 16)) + "' is no message of this protocol";
    return std::nullopt;
}

std::string ClientMessageLine(const ClientMessage& message) {
    return WriteRow(kClientRows, message);
}

std::optional<ServerMessage> ParseServerMessage(std::string_view line) {
    if (line.size() > kMaxServerMessage || !Printable(line)) return std::nullopt;
    ServerMessage m;
    if (line.starts_with(kRefused) && line.substr(kRefused.size()).starts_with(' ')) {
        m.kind = ServerMessage::Kind::Refused;
        m.text = std::string(line.substr(kRefused.size() + 1));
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

std::string MismatchLine(std::uint64_t call, std::uint64_t hash) {
    ClientMessage m;
    m.kind = ClientMessage::Kind::Mismatch;
    m.call = call;
    m.hash = hash;
    return ClientMessageLine(m);
}

std::string WelcomeLine(const Hello& granted, bool owner) {
    ServerMessage m;
    m.kind = ServerMessage::Kind::Welcome;
    m.protocol = kProtocolVersion;
    m.build = std::string(BuildId());
    m.room = granted.room;
    m.role = granted.role;
    m.seat = granted.seat;
    m.owner = owner;
    return ServerMessageLine(m);
}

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

std::string HashLine(std::uint64_t call, std::uint64_t hash) {
    ServerMessage m;
    m.kind = ServerMessage::Kind::Hash;
    m.moment.call = call;
    m.hash = hash;
    return ServerMessageLine(m);
}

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

std::optional<RoomKey> ParseRoomKeyLine(std::string_view line) {
    Words w;
    if (line.size() > kMaxClientMessage || !Printable(line) || !SplitWords(line, w, 4) ||
        w.size() != 4 || w[0] != "key" || w[1].size() != 1 || w[1][0] < '0' || w[1][0] > '4' ||
        (w[2] != "0" && w[2] != "1"))
        return std::nullopt;
    RoomKey key;
    key.seat = w[1][0] - '0';
    key.owner = w[2] == "1";
    if (!ParseKey(w[3], key.key)) return std::nullopt;
    return key;
}

std::string RoomKeyLine(int seat, bool owner, const key_entry::Entry& entry) {
    return "key " + std::to_string(seat) + (owner ? " 1 " : " 0 ") + recording::FormatKey(entry);
}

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
