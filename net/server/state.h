// What the server's parts share: the io threads, each with an io_context of its own, the
// listening socket, the rooms by name and every open connection. One ServerState lives in Run for
// the server's life; the listener, each connection and each room are given it by reference.
//
// Threads: each io thread runs its own io_context, and every handler runs on a strand of one. The
// listener's (accepting, the signals, the timers below) is `control`, on the first thread; each
// connection and each room has its own. A room's clients are served on the room's thread, so that
// its lines reach them with no other thread woken. A connection is reached from elsewhere only
// through Session::Post, a room through the calls that post to its strand; what they share is
// here, under `mutex` or atomic. `mutex` is never held while waiting for anything, and is taken
// before a room's summary's.
#pragma once

// Boost 1.74's asio uses std::exchange without including <utility> under C++20.
#include <utility>

#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <csignal>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "net/server/limits.h"
#include "net/server/server.h"

namespace net::directory {
struct Directory;
}

namespace net::server {

struct Room;
struct Session;

// How much a client's TCP stream may read a second once it is a WebSocket: that bounds every
// frame, the ones no message is made of too (pings, pongs, empty continuations). A client that
// spends its budget within a second is told with `spent`, and its reading waits for the next
// second meanwhile.
class ReadBudget {
  public:
    std::function<void()> spent;
    void Limit(std::size_t bytesPerSecond) noexcept { limit_ = left_ = bytesPerSecond; }

  private:
    friend class boost::beast::rate_policy_access;
    static constexpr std::size_t kAll = static_cast<std::size_t>(-1);
    std::size_t limit_ = kAll;
    std::size_t left_ = kAll;
    std::size_t available_read_bytes() const noexcept { return left_; }
    std::size_t available_write_bytes() const noexcept { return kAll; }
    void transfer_read_bytes(std::size_t n) noexcept {
        if (left_ != kAll) left_ = n < left_ ? left_ - n : 0;
    }
    void transfer_write_bytes(std::size_t) noexcept {}
    void on_timer() noexcept {
        if (left_ == 0 && spent) spent();
        left_ = limit_;
    }
};

using ClientStream =
    boost::beast::basic_stream<boost::asio::ip::tcp, boost::asio::any_io_executor, ReadBudget>;

// A line of a room's stream, written once and sent to each of its clients.
using Line = std::shared_ptr<const std::string>;
// How a line of the stream reaches a client: a line of the history (also in its file, up to
// the offset `end` after it; 0: past the file's limit), the room's clock (`at`), its end, or a
// lobby line.
enum class LineKind { History, At, End, Lobby };

// One io thread: the io_context that it alone runs, and the load monitor's measure of it.
struct IoThread {
    boost::asio::io_context context{1};
    boost::asio::steady_timer loadTimer{context};  // the load monitor's next measure of it
    std::atomic<int> busyPercent = 0;              // of its time, on the CPU
    std::atomic<int> lagMicros = 0;                // how late a timer of its fires: it was busy
    std::size_t served = 0;  // connections and rooms on it, under ServerState::mutex
};

struct ServerState {
    explicit ServerState(unsigned threads);

    // At least one; the first is the listener's. Before the members made on it.
    std::vector<std::unique_ptr<IoThread>> io;
    boost::asio::strand<boost::asio::io_context::executor_type> control =
        boost::asio::make_strand(io.front()->context);
    boost::asio::ip::tcp::acceptor acceptor{control};
    boost::asio::signal_set signals{control, SIGTERM, SIGINT};
    boost::asio::steady_timer grace{control};
    boost::asio::steady_timer acceptPause{control};  // after a failed accept (no descriptors left)
    boost::asio::steady_timer pruneTimer{control};   // the rooms folder's next pruning
    std::size_t nextAccept = 0;                      // on `control`: the next connection's thread
    ServerOptions options;                           // read only, once Run has begun serving
    // Under `mutex`:
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<Room>> rooms;
    std::set<std::shared_ptr<Session>> sessions;  // every open connection
    std::map<std::string, AddressUse> addresses;  // what each client address holds
    LogBudget refusals{120, 20};                  // connections refused before they are anyone's
    // Log lines about each address's connections, so that one connecting again and again
    // (a new connection's budget each time) cannot fill the log either.
    std::map<std::string, LogBudget> addressLogs;
    // Atomic:
    std::atomic<std::size_t> unread = 0;  // bytes queued to all clients together
    std::atomic<bool> stopping = false;
    // Set before the io threads start.
    std::shared_ptr<directory::Directory> directory;  // none without --redis
    std::string publicAddress;  // how clients reach this server, as the directory names it
    // This server among those that may share its rooms folder (behind one proxy they share one
    // public address): this machine's name, or the address it listens on, and its port.
    std::string serverName;
};

inline boost::asio::io_context& Context(ServerState& state, std::size_t thread) {
    return state.io[thread]->context;
}
// The io thread a new room goes on, and the connections naming it: the one serving the fewest
// connections and rooms. Under `mutex`.
std::size_t QuietestThread(const ServerState& state);

// A line of the log about a connection refused before it is anyone's, within their budget.
inline void LogRefusal(ServerState& state, const std::string& text) {
    const std::lock_guard lock(state.mutex);
    state.refusals.Log(text);
}

// A line of the server's log, on standard error.
void Log(const std::string& text);

// Once stopping, the server ends when its last room and connection have gone.
void StopIfDone(ServerState& state);
// Every io thread returns.
void StopContexts(ServerState& state);

}  // namespace net::server
