// The rooms as JSON for GET /rooms, and the checks on what comes back from the store: a field
// that is not what this server writes drops the room, never the listing.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "net/directory/directory.h"

namespace net::directory {

// At most this many rooms are listed (about 150 bytes each).
constexpr std::size_t kMaxListed = 500;

// {"source":SOURCE,"rooms":[...],"more":BOOL}: the open rooms first, then the newest; at most
// kMaxListed of them, "more" when some were left out.
std::string RoomsJson(std::vector<RoomEntry> rooms, const std::string& source);

// The fields of a room as stored (name, server, seats_free, free_seat, players, state, made),
// checked; none when any is missing or out of its range.
std::optional<RoomEntry> EntryFromFields(const std::map<std::string, std::string>& fields);

// The same fields, as written.
std::vector<std::pair<std::string, std::string>> FieldsOfEntry(const RoomEntry& entry);

}  // namespace net::directory
