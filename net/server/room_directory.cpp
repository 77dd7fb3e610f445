/*
 * Tells the room directory, and whoever asks for the listing, which rooms this server has.
 * OwnRooms builds the entries from each room's summary, a copy under its own mutex, so that it may
 * run on another thread than the room's strand. StartDirectory comes first, as it sets the
 * server's name and the link; without a link the publishing calls do nothing.
 */
#include "net/server/room_directory.h"

#include <unistd.h>

#include "net/directory/directory.h"
#include "net/server/rooms.h"
#include "net/server/session.h"

namespace net::server {

namespace {

// From any thread: each room's summary, which its strand keeps.
std::vector<directory::RoomEntry> OwnRooms(ServerState& state) {
    std::vector<directory::RoomEntry> entries;
    // state.mutex first, then each summaryMutex: Room::Publish lets go of its summaryMutex before
    // it comes here, and a caller must not hold state.mutex.
    const std::lock_guard rooms(state.mutex);
    entries.reserve(state.rooms.size());
    const auto now = SeatClock::now();
    for (const auto& [name, room] : state.rooms) {
        const std::lock_guard lock(room->summaryMutex);
        const RoomSummary& summary = room->summary;
        if (summary.ended) continue;
        directory::RoomEntry entry;
        entry.name = name;
        entry.server = state.publicAddress;
        // From 4 down, so that freeSeat ends as the lowest free cycle: with 2 and 4 free,
        // seatsFree is 2 and freeSeat is 2.
        for (int cycle = 4; cycle >= 1; --cycle) {
            if (SeatFree(summary.holds[static_cast<std::size_t>(cycle)], now)) {
                ++entry.seatsFree;
                entry.freeSeat = cycle;
            }
        }
        entry.players = summary.players;
        entry.state = entry.seatsFree > 0 ? "open" : "full";
        entry.made = room->made;
        entries.push_back(std::move(entry));
    }
    return entries;
}

// HOST:PORT of this machine, when the operator named no public address.
std::string OwnAddress(const ServerState& state, std::uint16_t port) {
    std::string host = state.options.address;
    // A wildcard address is one to listen on, not to connect to, so the machine's name takes its
    // place.
    if (host == "0.0.0.0" || host == "::") {
        char name[256] = {};
        host = gethostname(name, sizeof name - 1) == 0 && name[0] != 0 ? name : "localhost";
    }
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    return host + ":" + std::to_string(port);
}

}  // namespace

void StartDirectory(ServerState& state, std::uint16_t bound) {
    // The notes of live rooms carry this name and ResumeRooms compares it with theirs, so it must
    // be set before the rooms are resumed.
    state.serverName = OwnAddress(state, bound);
    state.publicAddress =
        state.options.publicAddress.empty() ? state.serverName : state.options.publicAddress;
    directory::Options options;
    options.redis = state.options.redis;
    options.period = state.options.directoryPeriod;
    options.log = [](const std::string& line) { Log(line); };
    state.directory = directory::Start(options);
    if (state.directory)
        Log("the room directory is at " + options.redis + "; this server is " +
            state.publicAddress + " there");
    state.options.roomsListing = [&state] {
        return directory::ListingJson(state.directory.get(), OwnRooms(state));
    };
}

void DirectoryRoomsChanged(ServerState& state) {
    if (state.directory) directory::Publish(*state.directory, OwnRooms(state));
}

void DirectoryRoomEnded(ServerState& state, const std::string& name) {
    if (state.directory) directory::Ended(*state.directory, name);
}

void StopDirectory(ServerState& state) {
    if (state.directory) directory::Stop(*state.directory);
}

}  // namespace net::server
