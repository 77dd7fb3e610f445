// The server's network side: WebSocket connections, rooms by name, and the room processes' streams
// passed on to every client of the room. A room's program runs in a process of its own (the
// program's state is process-wide), made by the caller's `spawnRoom`; the server talks to it over
// a pair of connected sockets, one line per message. Everything a client sends is read by the
// MessageReader before anything of it goes further.
//
// The parts, one role a file: the listener (listener.cpp), the site's files (http_files.*), a
// connection (session.*), who may join which room and seat (hello_policy.*), the rooms and their
// processes (rooms.*), a room's history on disk (history.*), the io threads' load (load.*),
// what one address may hold of the server (limits.*), the rooms folder's
// pruning (recordings.*) and the listen address (listen_address.cpp). What they share is one
// ServerState (state.h), passed to each.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "keyentry/key_entry.h"
#include "seats/seating.h"

namespace net::server {

struct RoomRequest {
    std::string name;
    std::filesystem::path recordPath;
    std::vector<seats::BotSeat> bots;
    // Resume the room from its recording (which ends in `cut`), live once it has replayed it and
    // reached `until` (the moment its clients had reached), or at once with none.
    bool resume = false;
    std::optional<key_entry::Moment> until;
};

struct HttpFile {
    int status = 404;  // 200 or 404
    std::filesystem::path file;
    std::vector<std::pair<std::string, std::string>> headers;
};

// What one client or address may hold of the server. A per-address limit of 0 is none.
struct Limits {
    std::size_t connections = 4096;  // in all; lowered at start to fit the descriptor limit
    std::size_t connectionsPerAddress = 16;
    std::size_t rooms = 1000;                     // in all
    std::size_t roomsPerAddress = 4;              // at once
    std::size_t roomsPerMinute = 10;              // made by one address
    std::size_t botRoomsPerAddress = 2;           // rooms with computer players, at once
    std::size_t unread = std::size_t{256} << 20;  // bytes queued to all clients together
    double logLinesPerMinute = 30;                // per connection, beyond its first ten
};

struct ServerOptions {
    std::string address = "0.0.0.0";
    std::uint16_t port = 8787;  // 0: any free port (the log line says which)
    std::filesystem::path roomsDir;
    std::chrono::milliseconds emptyTimeout{60000};
    // A live room whose recording was last written longer ago than this is not resumed at start
    // (0: none is).
    std::chrono::seconds resumeWithin{1800};
    // The server ends once its last room has closed (its last people gone for the empty
    // timeout, or its program ended): the server a window's --host started.
    bool endWhenEmpty = false;
    // A client with this much of its stream waiting unsent is closed (`refused slow`).
    std::size_t maxBacklog = std::size_t{4} << 20;
    // The io threads (0: one for each core this process may run on).
    unsigned threads = 0;
    // New rooms are refused (`full`) while the io threads are busier than this share of their
    // time or a timer of theirs fires later than `maxLag`: the rooms already there keep their
    // pace.
    int maxLoadPercent = 70;
    std::chrono::milliseconds maxLag{20};
    Limits limits;
    // Proxies whose X-Forwarded-For names the client; anyone else's is ignored.
    std::vector<std::string> trustedProxies;
    // Origins a browser's connection may come from besides the server's own site ("*": any).
    std::vector<std::string> allowedOrigins;
    // Recordings older than this are removed (0: kept however old), and the oldest beyond this
    // total (0: no total).
    int keepRecordingsDays = 30;
    std::uint64_t maxRecordingsBytes = std::uint64_t{2048} << 20;
    // Starts a room's process talking over `fd` (which the process inherits); its pid, or -1.
    std::function<pid_t(const RoomRequest& request, int fd)> spawnRoom;
    // A plain HTTP GET or HEAD (no WebSocket upgrade) of `target`: the file that answers it, or
    // none (status 404). Unset: every such request gets 404.
    std::function<HttpFile(std::string_view target, std::string_view acceptEncoding)> httpFile;
    // The room directory in Redis (HOST:PORT or a unix socket's path; empty: none), the address
    // it names for this server's rooms (empty: this machine's name and port), and how often the
    // rooms are written there (each entry lives three times as long unless written again).
    std::string redis;
    std::string publicAddress;
    std::chrono::milliseconds directoryPeriod{5000};
    // GET /rooms: the room directory as JSON. Run sets it.
    std::function<std::string()> roomsListing;
};

// "ADDR:PORT", ":PORT", "ADDR" or "[IPv6]:PORT".
bool ParseListen(std::string_view text, ServerOptions& options, std::string& error);

// $XDG_STATE_HOME/brimvolt/rooms, else ~/.local/state/brimvolt/rooms.
std::filesystem::path DefaultRoomsDir();

// Serves until SIGTERM or SIGINT, then ends every room (their recordings whole) and returns the
// process's status: 0, or 1 when the server could not start (a message on standard error).
int Run(const ServerOptions& options);

}  // namespace net::server
