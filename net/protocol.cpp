/*
 * Turns protocol lines into messages and back, and hashes the picture that both ends compare. The
 * two parsers check the length and the characters first, then mostly split the line into words and
 * pick the message by its first word and word count. The line writers build the same spellings, so
 * a change to a word's place or form has to be made in the writer and the parser together. Nothing
 * is kept between calls. Recording lines are only recognised here; their content is left to the
 * recording's reader.
 */
#include "net/protocol.h"

#include <charconv>

#include "recording/reader.h"
#include "recording/writer.h"

#include "build_id.h"  // generated at every build: BRIM_BUILD_ID

namespace net {

namespace {

// Splits on single spaces; an empty word (two spaces, a leading or trailing one) is malformed.
bool Words(std::string_view line, std::vector<std::string_view>& words, std::size_t most) {
    words.clear();
    std::size_t at = 0;
    while (true) {
        const std::size_t space = line.find(' ', at);
        // Without a further space the length is npos - at, which substr cuts to the rest of the
        // line. After a trailing space `at` equals the line's size, which gives an empty word and
        // so a refusal.
        const std::string_view word = line.substr(at, space - at);
        if (word.empty() || words.size() == most) return false;
        words.push_back(word);
        if (space == std::string_view::npos) return true;
        at = space + 1;
    }
}

bool Printable(std::string_view text) {
    // Bytes from 0x80 up fail whether char is signed (negative, so below 0x20) or unsigned (above
    // 0x7E).
    for (const char c : text)
        if (c < 0x20 || c > 0x7E) return false;
    return true;
}

template <typename T>
std::optional<T> Number(std::string_view text, int base = 10) {
    T value{};
    // Twenty digits are enough for the largest 64-bit value, 18446744073709551615. Signs are
    // turned down here because from_chars would take a minus for a signed T.
    if (text.empty() || text.size() > 20 || text[0] == '+' || text[0] == '-') return std::nullopt;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // The whole text must be digits that fit T: "12x" stops early and a value too large sets ec.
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
    return recording::ReadKey(text, entry);
}

bool ParseRole(std::string_view text, Role& role, int& seat) {
    // The seat stays 0 for every role but seat:N.
    seat = 0;
    if (text == "player") {
        role = Role::Player;
        return true;
    }
    if (text == "watch") {
        role = Role::Watch;
        return true;
    }
    if (text.size() == 6 && text.substr(0, 5) == "seat:" && text[5] >= '1' && text[5] <= '4') {
        role = Role::Seat;
        seat = text[5] - '0';
        return true;
    }
    return false;
}

// `-` or N:LEVEL,N:LEVEL...: each cycle once.
bool ParseBots(std::string_view text, std::vector<seats::BotSeat>& bots) {
    bots.clear();
    if (text == "-") return true;
    std::size_t at = 0;
    // `at` may equal the size after a trailing comma; the item is then empty and refused. On
    // false, `bots` may hold the items read so far.
    while (at <= text.size()) {
        const std::size_t comma = text.find(',', at);
        const std::string_view item = text.substr(at, comma - at);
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

// Always 16 digits, filled from the right: 255 becomes 00000000000000ff. The parsers refuse a hash
// of any other length.
std::string Hex16(std::uint64_t value) {
    constexpr const char* kHex = "0123456789abcdef";
    std::string text(16, '0');
    for (int i = 15; i >= 0; --i, value >>= 4)
        text[static_cast<std::size_t>(i)] = kHex[value & 15];
    return text;
}

constexpr std::uint64_t kFnvBasis = 14695981039346656037ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;

// FNV-1a: the byte goes in before the multiplication, which wraps at 64 bits. The other order
// would give different hashes.
void Mix(std::uint64_t& hash, std::uint8_t byte) {
    hash = (hash ^ byte) * kFnvPrime;
}

}  // namespace

std::string_view BuildId() {
    return BRIM_BUILD_ID;
}

// Neither a space nor a slash can occur, so a name stays one word of a hello and a room can be cut
// off at an address's last slash.
bool ValidName(std::string_view name) {
    if (name.empty() || name.size() > kMaxNameLength) return false;
    for (const char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-'))
            return false;
    return true;
}

// [::1]:8787/den gives room den, host ::1 and port 8787. Without a port the Address default stays.
// After a failure `address` may be partly filled, so use it only on true.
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
    // Kept apart from `port` so that a colon with nothing after it is refused as a bad port
    // instead of passing as no port.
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
        // The first colon splits, so an IPv6 address without brackets fails: ::1 leaves an empty
        // host, and fe80::1 leaves the port ":1", which is no number.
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

// Each kind needs its exact word count. A known word with the wrong count or a bad key, token or
// hash drops through to the last refusal; only a hello has refusals of its own. `why` is set
// whenever nothing is returned.
std::optional<ClientMessage> ParseClientMessage(std::string_view line, std::string& why) {
    std::vector<std::string_view> w;
    if (line.size() > kMaxClientMessage || !Printable(line) || !Words(line, w, 8)) {
        why = "a message is one line of printable words";
        return std::nullopt;
    }
    ClientMessage m;
    if (w[0] == "hello" && w.size() == 7) {
        m.kind = ClientMessage::Kind::Hello;
        const auto protocol = Number<int>(w[1]);
        if (!protocol) {
            why = "hello takes a protocol version";
            return std::nullopt;
        }
        m.hello.protocol = *protocol;
        m.hello.build = std::string(w[2]);
        m.hello.room = std::string(w[3]);
        m.hello.name = std::string(w[4]);
        // The fields were copied before this check, but m leaves the function only when all of
        // them pass.
        if (w[2].size() > 64 || !ValidName(w[3]) || !ValidName(w[4]) ||
            !ParseRole(w[5], m.hello.role, m.hello.seat) || !ParseBots(w[6], m.hello.bots)) {
            why = "hello takes a protocol, a build, a room, a name, a role and bots";
            return std::nullopt;
        }
        return m;
    }
    if (w[0] == "key" && w.size() == 2 && ParseKey(w[1], m.key)) {
        m.kind = ClientMessage::Kind::Key;
        return m;
    }
    if ((w[0] == "ping" || w[0] == "pong") && w.size() == 2 && Token(w[1])) {
        m.kind = w[0] == "ping" ? ClientMessage::Kind::Ping : ClientMessage::Kind::Pong;
        m.token = std::string(w[1]);
        return m;
    }
    if (w[0] == "mismatch" && w.size() == 3) {
        const auto call = Number<std::uint64_t>(w[1]);
        const auto hash = w[2].size() == 16 ? Number<std::uint64_t>(w[2], 16) : std::nullopt;
        if (call && hash) {
            m.kind = ClientMessage::Kind::Mismatch;
            m.call = *call;
            m.hash = *hash;
            return m;
        }
    }
    // At most 16 characters of the unknown word are quoted, which keeps the refusal short.
    why = "'" + std::string(w[0].substr(0, 16)) + "' is no message of this protocol";
    return std::nullopt;
}

std::optional<ServerMessage> ParseServerMessage(std::string_view line) {
    if (line.size() > kMaxServerMessage || !Printable(line)) return std::nullopt;
    ServerMessage m;
    // A recording's lines are checked by the recording's reader; here only which they are.
    if (!line.empty() && line[0] == '#') {
        m.kind = ServerMessage::Kind::Recording;
        return m;
    }
    // Must come before the split into words: a refusal ends in a free sentence, which may run to
    // more than the 8 words allowed below.
    if (line.starts_with("refused ")) {
        m.kind = ServerMessage::Kind::Refused;
        m.text = std::string(line.substr(8));
        return m;
    }
    std::vector<std::string_view> w;
    if (!Words(line, w, 8)) return std::nullopt;
    // The message carries only its kind; whoever handles it reads the content from the line
    // itself, as live::Take does.
    if (w[0] == "recording" || w[0] == "cpu" || w[0] == "clock" || w[0] == "seat" ||
        w[0] == "enter") {
        m.kind = ServerMessage::Kind::Recording;
        return m;
    }
    if (w[0] == "welcome" && w.size() == 6) {
        m.kind = ServerMessage::Kind::Welcome;
        if (!ParseRole(w[4], m.role, m.seat) || (w[5] != "owner" && w[5] != "guest"))
            return std::nullopt;
        m.owner = w[5] == "owner";
        return m;
    }
    if ((w[0] == "at" || w[0] == "hash") && w.size() == 3) {
        const auto call = Number<std::uint64_t>(w[1]);
        if (!call) return std::nullopt;
        m.moment.call = *call;
        if (w[0] == "at") {
            const auto clock = Number<std::uint64_t>(w[2]);
            if (!clock) return std::nullopt;
            m.kind = ServerMessage::Kind::At;
            m.moment.clockMs = *clock;
            return m;
        }
        const auto hash = w[2].size() == 16 ? Number<std::uint64_t>(w[2], 16) : std::nullopt;
        if (!hash) return std::nullopt;
        m.kind = ServerMessage::Kind::Hash;
        m.hash = *hash;
        return m;
    }
    if (w[0] == "end" && w.size() == 2) {
        // Number takes no sign, so the minus is cut off first and put back below: "-7" is read as
        // 7 and becomes -7. A lone "-" does not count as negative and fails as a number. Codes run
        // from -255 to 255.
        const bool negative = w[1].size() > 1 && w[1][0] == '-';
        const auto code = Number<std::uint32_t>(negative ? w[1].substr(1) : w[1]);
        if (!code || *code > 255) return std::nullopt;
        m.kind = ServerMessage::Kind::End;
        m.code = negative ? -static_cast<int>(*code) : static_cast<int>(*code);
        return m;
    }
    if ((w[0] == "ping" || w[0] == "pong") && w.size() == 2 && Token(w[1])) {
        m.kind = w[0] == "ping" ? ServerMessage::Kind::Ping : ServerMessage::Kind::Pong;
        m.text = std::string(w[1]);
        return m;
    }
    return std::nullopt;
}

// The reverse of ParseRole; `seat` matters only with Role::Seat.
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

std::string HelloLine(const Hello& hello) {
    std::string bots;
    for (const seats::BotSeat& bot : hello.bots) {
        if (!bots.empty()) bots += ',';
        bots += std::to_string(bot.seat) + ":" + std::string(seats::LevelName(bot.level));
    }
    // No bots are written as "-", because an empty last word would make the whole line malformed.
    return "hello " + std::to_string(hello.protocol) + " " + hello.build + " " + hello.room + " " +
           hello.name + " " + RoleWord(hello.role, hello.seat) + " " + (bots.empty() ? "-" : bots);
}

std::string KeyLine(const key_entry::Entry& entry) {
    // The recording's own spelling of a key: the last word of its entry line.
    std::string line = recording::EntryLine({}, entry);
    // Takes off the line's last character, its ending, so that the text after the last space is
    // the key alone.
    line.pop_back();
    return "key " + line.substr(line.rfind(' ') + 1);
}

std::string RoomKeyLine(int seat, bool owner, const key_entry::Entry& entry) {
    // substr(4) drops the "key " that KeyLine puts in front, leaving the bare key after the seat
    // and the owner flag, as in "key 2 1 " and then the key.
    return "key " + std::to_string(seat) + (owner ? " 1 " : " 0 ") + KeyLine(entry).substr(4);
}

std::string WelcomeLine(const Hello& granted, bool owner) {
    // Six words, with the role and owner or guest at the places where ParseServerMessage looks for
    // them, w[4] and w[5].
    return "welcome " + std::to_string(kProtocolVersion) + " " + std::string(BuildId()) + " " +
           granted.room + " " + RoleWord(granted.role, granted.seat) + " " +
           (owner ? "owner" : "guest");
}

std::string RefusedLine(std::string_view reason, std::string_view sentence) {
    // `reason` should be a single word: the parser keeps reason and sentence together as one text,
    // with only a space between them.
    return "refused " + std::string(reason) + " " + std::string(sentence);
}

std::string AtLine(const key_entry::Moment& moment) {
    return "at " + std::to_string(moment.call) + " " + std::to_string(moment.clockMs);
}

std::string HashLine(std::uint64_t call, std::uint64_t hash) {
    return "hash " + std::to_string(call) + " " + Hex16(hash);
}

std::string EndLine(int code) {
    return "end " + std::to_string(code);
}

std::uint64_t HashVideo(const pc::Video& video) {
    // Both ends must mix the same fields in the same order, or equal pictures would disagree.
    // Going field by field, not over raw memory, keeps padding bytes out of the hash.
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
