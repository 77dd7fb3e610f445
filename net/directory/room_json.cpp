/*
 * Turns rooms into the JSON listing and into text fields for the store, and turns stored fields
 * back into a checked room. The two directions meet at the field names: FieldsOfEntry writes the
 * seven that EntryFromFields looks up, so a name changed in one must change in the other.
 * RoomsJson spells two of them differently and does no checks, so the texts it gets must already
 * need no escaping. Nothing here keeps state between calls.
 */
#include "net/directory/room_json.h"

#include <algorithm>
#include <charconv>

#include "net/protocol.h"

namespace net::directory {

namespace {

constexpr std::size_t kMaxAddress = 262;  // a 253-character host name, a colon and a port
// This is 2^40, below 2^53, so a reader that holds JSON numbers as doubles still gets the exact
// value.
constexpr std::int64_t kLatestMade = std::int64_t{1} << 40;

// The whole text must be the number: "12x" stops before the end, " 12" and "+12" fail at the first
// character, and a value too big for 64 bits comes back as an error.
std::optional<std::int64_t> Number(const std::string& text, std::int64_t low, std::int64_t high) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc{} || at != end || value < low || value > high)
        return std::nullopt;
    return value;
}

void Field(std::string& out, const char* key, const std::string& text) {
    // Both texts were checked to hold nothing that JSON would have to escape.
    out += '"';
    out += key;
    out += "\":\"";
    out += text;
    out += '"';
}

void Field(std::string& out, const char* key, std::int64_t value) {
    out += '"';
    out += key;
    out += "\":";
    out += std::to_string(value);
}

}  // namespace

// Looks at length and characters, not at form. The set has no quote or backslash, so an address
// that passes can stand in JSON as it is; brackets and colons let IPv6 addresses through.
bool IsServerAddress(const std::string& address) {
    if (address.empty() || address.size() > kMaxAddress) return false;
    return std::all_of(address.begin(), address.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
    });
}

std::string RoomsJson(std::vector<RoomEntry> rooms, const std::string& source) {
    std::sort(rooms.begin(), rooms.end(), [](const RoomEntry& a, const RoomEntry& b) {
        // How many seats are free does not matter here, only whether there is one. The name
        // settles equal times, so the order does not depend on the input's.
        if ((a.seatsFree > 0) != (b.seatsFree > 0)) return a.seatsFree > 0;
        if (a.made != b.made) return a.made > b.made;
        return a.name < b.name;
    });
    // Taken before the cut, which would hide it: 501 rooms give 500 and true.
    const bool more = rooms.size() > kMaxListed;
    if (more) rooms.resize(kMaxListed);
    std::string out = "{\"source\":\"" + source + "\",\"rooms\":[";
    for (std::size_t i = 0; i < rooms.size(); ++i) {
        const RoomEntry& room = rooms[i];
        if (i > 0) out += ',';
        out += '{';
        Field(out, "name", room.name);
        out += ',';
        Field(out, "server", room.server);
        out += ',';
        Field(out, "seatsFree", room.seatsFree);
        out += ',';
        Field(out, "freeSeat", room.freeSeat);
        out += ',';
        Field(out, "players", room.players);
        out += ',';
        Field(out, "state", room.state);
        out += ',';
        Field(out, "made", room.made);
        out += '}';
    }
    out += "],\"more\":";
    out += more ? "true" : "false";
    out += "}\n";
    return out;
}

std::optional<RoomEntry> EntryFromFields(const std::map<std::string, std::string>& fields) {
    const auto text = [&fields](const char* key) -> const std::string* {
        const auto found = fields.find(key);
        return found == fields.end() ? nullptr : &found->second;
    };
    const std::string* name = text("name");
    const std::string* server = text("server");
    const std::string* seatsFree = text("seats_free");
    const std::string* freeSeat = text("free_seat");
    const std::string* players = text("players");
    const std::string* state = text("state");
    const std::string* made = text("made");
    // Must come before the pointers are followed below.
    if (!name || !server || !seatsFree || !freeSeat || !players || !state || !made)
        return std::nullopt;
    if (!ValidName(*name) || !IsServerAddress(*server) || (*state != "open" && *state != "full"))
        return std::nullopt;
    const auto free = Number(*seatsFree, 0, 4);
    const auto first = Number(*freeSeat, 0, 4);
    const auto seated = Number(*players, 0, 4);
    const auto when = Number(*made, 0, kLatestMade);
    // Zero stands for no free seat, so both are zero or neither is: 2 free with first seat 0 is
    // dropped, and so is 0 free with first seat 3.
    if (!free || !first || !seated || !when || (*free == 0) != (*first == 0)) return std::nullopt;
    RoomEntry entry;
    entry.name = *name;
    entry.server = *server;
    entry.seatsFree = static_cast<int>(*free);
    entry.freeSeat = static_cast<int>(*first);
    entry.players = static_cast<int>(*seated);
    entry.state = *state;
    entry.made = *when;
    return entry;
}

std::vector<std::pair<std::string, std::string>> FieldsOfEntry(const RoomEntry& entry) {
    return {{"name", entry.name},
            {"server", entry.server},
            {"seats_free", std::to_string(entry.seatsFree)},
            {"free_seat", std::to_string(entry.freeSeat)},
            {"players", std::to_string(entry.players)},
            {"state", entry.state},
            {"made", std::to_string(entry.made)}};
}

}  // namespace net::directory
