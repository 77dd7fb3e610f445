/*
 * Keeps a shared list of open rooms in Redis without making the server's thread wait for it.
 * Publish and Ended leave a snapshot and names under the mutex and wake one background thread;
 * Serve takes them out under that mutex, talks to Redis with the mutex released, and stores the
 * finished JSON for ListingJson. The thread runs from Start until Stop joins it, which the
 * destructor also does.
 */
#include "net/directory/directory.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "net/directory/redis_link.h"
#include "net/directory/room_json.h"

namespace net::directory {

namespace {

using Clock = std::chrono::steady_clock;

// A burst of changes (rooms made one after another) is written at most this often.
constexpr auto kCoalesce = std::chrono::milliseconds(100);

}  // namespace

// The mutex guards the fields from rooms to stopping; options and instance are set before the
// thread starts and are read without it.
struct Directory {
    Options options;
    std::string instance;  // this server's mark on its keys, so it deletes only its own
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<RoomEntry> rooms;  // the newest snapshot
    bool changed = false;
    std::set<std::string> ended;
    std::string listing;  // the directory as last read; empty: never
    Clock::time_point listedAt;
    bool stopping = false;
    std::thread thread;

    // The thread holds a bare pointer to this object, so it must be joined before the members go;
    // destroying a joinable std::thread would also terminate the process.
    ~Directory() { Stop(*this); }
};

namespace {

// Two 32-bit draws make 64 bits, printed as 16 hex digits; the 17th char holds the NUL.
std::string NewInstance() {
    std::random_device random;
    const std::uint64_t id = (std::uint64_t{random()} << 32) ^ random();
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(id));
    return text;
}

void Serve(Directory& d) {
    RedisLink link(d.options.redis);
    bool down = false;  // the link's failure was logged: log again only once it is back
    // With the default period of 5000 ms a key lives 15 seconds, so one late refresh does not drop
    // a room from the list.
    const auto ttl = d.options.period * 3;
    Clock::time_point next = Clock::now();
    for (;;) {
        std::vector<RoomEntry> rooms;
        std::vector<std::string> ended;
        bool stop = false;
        bool timed = false;
        {
            std::unique_lock lock(d.mutex);
            d.wake.wait_until(lock, next,
                              [&d] { return d.stopping || d.changed || !d.ended.empty(); });
            // Checked after the wake, so a change that arrives when the refresh is already due
            // also gets the full write and read.
            timed = Clock::now() >= next;
            stop = d.stopping;
            if (timed || d.changed) rooms = d.rooms;
            const bool write = timed || d.changed;
            d.changed = false;
            ended.assign(d.ended.begin(), d.ended.end());
            d.ended.clear();
            if (!write && ended.empty() && !stop) continue;
        }
        // The lock is released by now: Publish, Ended and ListingJson can run while Redis is slow.
        std::string why;
        bool ok = link.Connected() || link.Connect(why);
        if (ok) ok = link.Write(rooms, ended, d.instance, ttl, why);
        std::vector<RoomEntry> listed;
        if (ok && timed && !stop) ok = link.Read(listed, why);
        if (ok && timed && !stop) {
            std::string json = RoomsJson(std::move(listed), "directory");
            std::lock_guard lock(d.mutex);
            d.listing = std::move(json);
            d.listedAt = Clock::now();
        }
        if (!ok && !down) {
            d.options.log("the room directory at " + d.options.redis + ": " + why +
                          "; serving this server's own rooms until it answers");
        } else if (ok && down) {
            d.options.log("the room directory at " + d.options.redis + " answers again");
        }
        down = !ok;
        // A failed call may leave replies unread, so the link is dropped and the next pass
        // connects afresh.
        if (!ok) link.Close();
        if (stop) return;
        if (timed) next = Clock::now() + d.options.period;
        std::unique_lock lock(d.mutex);
        // Only stopping cuts this pause short. A change made meanwhile stays flagged, so the next
        // wait returns at once and a burst becomes one write.
        d.wake.wait_for(lock, kCoalesce, [&d] { return d.stopping; });
    }
}

}  // namespace

std::shared_ptr<Directory> Start(const Options& options) {
    if (options.redis.empty()) return nullptr;
    auto directory = std::make_shared<Directory>();
    directory->options = options;
    if (!directory->options.log) directory->options.log = [](const std::string&) {};
    directory->instance = NewInstance();
    // A raw pointer, because a shared_ptr held by the thread would keep the directory alive and
    // its destructor would not run. Started last, once options, log and instance are set.
    directory->thread = std::thread([d = directory.get()] { Serve(*d); });
    return directory;
}

// Replaces the whole snapshot, so intermediate ones may go unwritten. Leaving a room out only
// stops its refresh; Ended is what deletes the key early.
void Publish(Directory& directory, std::vector<RoomEntry> rooms) {
    std::lock_guard lock(directory.mutex);
    directory.rooms = std::move(rooms);
    directory.changed = true;
    directory.wake.notify_one();
}

void Ended(Directory& directory, const std::string& name) {
    std::lock_guard lock(directory.mutex);
    // The last snapshot may still hold it: the next refresh must not bring it back.
    std::erase_if(directory.rooms, [&name](const RoomEntry& room) { return room.name == name; });
    directory.ended.insert(name);
    directory.wake.notify_one();
}

std::string ListingJson(Directory* directory, const std::vector<RoomEntry>& own) {
    if (directory != nullptr) {
        std::lock_guard lock(directory->mutex);
        // A listing older than a key's life says nothing the store would still say.
        if (!directory->listing.empty() &&
            Clock::now() - directory->listedAt < directory->options.period * 3)
            return directory->listing;
    }
    return RoomsJson(own, "server");
}

// For example, [::1]:6379 splits at its last colon into [::1] and 6379, while ::1:6379 is refused
// because a host with colons needs brackets.
bool ValidStoreAddress(const std::string& address) {
    constexpr std::size_t kMaxSocketPath = 107;  // sockaddr_un's sun_path, less its NUL
    if (address.starts_with("/"))
        return address.size() <= kMaxSocketPath && address.find('\0') == std::string::npos;
    const std::size_t colon = address.rfind(':');
    if (colon == std::string::npos || colon == 0 || !IsServerAddress(address)) return false;
    const std::string port = address.substr(colon + 1);
    // At most five digits reach std::stoi, so it cannot overflow; 99999 still parses and fails the
    // range check at the end.
    if (port.empty() || port.size() > 5 ||
        port.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const int number = std::stoi(port);
    const std::string host = address.substr(0, colon);
    const bool bracketed = host.front() == '[';
    if (bracketed != (host.back() == ']')) return false;
    if (!bracketed && host.find(':') != std::string::npos) return false;
    return number >= 1 && number <= 65535;
}

void Stop(Directory& directory) {
    {
        std::lock_guard lock(directory.mutex);
        if (directory.stopping) return;
        directory.stopping = true;
        directory.wake.notify_one();
    }
    // Joined outside the lock, since Serve needs the mutex to see stopping and finish its last
    // pass.
    if (directory.thread.joinable()) directory.thread.join();
}

}  // namespace net::directory
