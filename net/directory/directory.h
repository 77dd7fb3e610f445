// The room directory: which rooms are open on which server. Each server writes its own rooms into
// Redis under keys that expire unless refreshed, so a server that dies leaves the list by itself,
// and reads the whole list back for GET /rooms. Without Redis the list is the server's own rooms.
//
// The server calls this from its io thread; nothing here waits on Redis there. Redis is spoken to
// by one thread of the directory's own with blocking calls bounded by timeouts: the io thread only
// hands it the newest snapshot of its rooms and takes the newest listing, each under a mutex.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace net::directory {

struct RoomEntry {
    std::string name;
    std::string server;     // how clients reach the room's server: HOST:PORT
    int seatsFree = 0;      // cycles with neither a person nor a computer player
    int freeSeat = 0;       // the first of them; 0: none
    int players = 0;        // people seated
    std::string state;      // "open" (a seat is free) or "full"
    std::int64_t made = 0;  // seconds since 1970
};

struct Options {
    std::string redis;                       // HOST:PORT, or a unix socket's path (starting with /)
    std::chrono::milliseconds period{5000};  // how often the rooms are written and read back
    std::function<void(const std::string&)> log;
};

struct Directory;

// Starts the directory's thread, which connects to options.redis (and again whenever the link
// fails). None when options.redis is empty.
std::shared_ptr<Directory> Start(const Options& options);

// Every room of this server as it is now; the thread writes them soon (coalescing a burst).
void Publish(Directory& directory, std::vector<RoomEntry> rooms);

// The room ended here: its key goes at once (if this server still holds it).
void Ended(Directory& directory, const std::string& name);

// GET /rooms: the directory as last read from Redis, or `own` when there is no Redis or it has
// not answered lately.
std::string ListingJson(Directory* directory, const std::vector<RoomEntry>& own);

// Ends the thread after one last pass of the ended rooms, bounded by the Redis timeout.
void Stop(Directory& directory);

// HOST, HOST:PORT or [IPv6]:PORT: letters, digits and . - : [ ], at most 262 characters.
bool IsServerAddress(const std::string& address);

// HOST:PORT (or [IPv6]:PORT), or a unix socket's path starting with /.
bool ValidStoreAddress(const std::string& address);

// Whether this build can speak to Redis at all.
bool StoreAvailable();

}  // namespace net::directory
