// The listener: the pool of io threads, the listening socket, a Session for each connection (on a
// strand of its own), and the stop on SIGTERM or SIGINT, which stops every room and waits for
// their recordings to be written: a room with clients goes on when the server starts again, one
// with nobody in it ends for good.
//
// One io_context run by every thread, with a strand a connection and a room, rather than an
// io_context a thread: a connection's room is known only from its hello, after the WebSocket is
// set up on some thread, and a room's clients come from anywhere; with strands any thread serves
// any of them, and a busy room never waits behind another one pinned to its thread.
#include "net/server/server.h"

// Boost 1.74's asio uses std::exchange without including <utility> under C++20.
#include <utility>

#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include "net/server/load.h"
#include "net/server/recordings.h"
#include "net/server/room_directory.h"
#include "net/server/rooms.h"
#include "net/server/session.h"
#include "net/server/state.h"

namespace net::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

namespace {

constexpr auto kShutdownGrace = std::chrono::seconds(5);
constexpr auto kAcceptPause = std::chrono::milliseconds(250);
constexpr auto kPruneEvery = std::chrono::minutes(10);

// The cores this process may run on (taskset, cgroups), at least one.
unsigned UsableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
    return std::max(1U, std::thread::hardware_concurrency());
}

// On the listener's strand; each connection gets a strand of its own.
void Accept(ServerState& state, bool failing = false) {
    state.acceptor.async_accept(
        asio::make_strand(state.ioc),
        [&state, failing](beast::error_code error, tcp::socket socket) {
            if (state.stopping) return;
            if (error) {
                // No descriptor left (or the kernel short of memory): accepting again at once would
                // fail again at once. Pause, and say so once until an accept succeeds.
                if (!failing)
                    Log("cannot accept connections (" + error.message() + "); trying again every " +
                        std::to_string(kAcceptPause.count()) + " ms");
                state.acceptPause.expires_after(kAcceptPause);
                state.acceptPause.async_wait([&state](beast::error_code stopped) {
                    if (!stopped && !state.stopping) Accept(state, true);
                });
                return;
            }
            if (failing) Log("accepting connections again");
            std::shared_ptr<Session> session;
            {
                const std::lock_guard lock(state.mutex);
                if (state.sessions.size() >= state.options.limits.connections) {
                    // Refused before a byte is read: a word to it would cost what the limit keeps.
                    beast::error_code ignored;
                    const auto peer = socket.remote_endpoint(ignored);
                    state.refusals.Log("refused a connection from " + peer.address().to_string() +
                                       ": the server holds " +
                                       std::to_string(state.options.limits.connections) +
                                       " connections");
                    socket.close(ignored);
                } else {
                    session = std::make_shared<Session>(state, std::move(socket));
                    state.sessions.insert(session);
                }
            }
            if (session) session->Post([session] { session->Start(); });
            Accept(state);
        });
}

void Prune(ServerState& state) {
    std::set<std::filesystem::path> live = LiveRecordings(state);
    {
        const std::lock_guard lock(state.mutex);
        for (const auto& [name, room] : state.rooms)
            live.insert(room->recordPath);
    }
    PruneRecordings(state.options, live);
    state.pruneTimer.expires_after(kPruneEvery);
    state.pruneTimer.async_wait([&state](beast::error_code error) {
        if (!error && !state.stopping) Prune(state);
    });
}

void Stop(ServerState& state) {
    if (state.stopping) return;
    state.stopping = true;
    Log("stopping: ending every room");
    beast::error_code ignored;
    state.acceptor.close(ignored);
    state.acceptPause.cancel();
    state.pruneTimer.cancel();
    state.loadTimer.cancel();
    std::set<std::shared_ptr<Session>> sessions;
    {
        const std::lock_guard lock(state.mutex);
        for (const auto& [name, room] : state.rooms)
            room->Stop();
        sessions = state.sessions;
    }
    for (const auto& session : sessions)
        session->Post([session] {
            if (!session->room) session->Refuse("ended", "the server is shutting down");
        });
    state.grace.expires_after(kShutdownGrace);
    state.grace.async_wait([&state](beast::error_code error) {
        if (error) return;
        {
            const std::lock_guard lock(state.mutex);
            for (const auto& [name, room] : state.rooms)
                if (const pid_t pid = room->pid; pid > 0) kill(pid, SIGKILL);
        }
        state.ioc.stop();
    });
    StopIfDone(state);
}

}  // namespace

void Log(const std::string& text) {
    std::fprintf(stderr, "brimvolt-server: %s\n", text.c_str());
}

void StopIfDone(ServerState& state) {
    if (!state.stopping) return;
    const std::lock_guard lock(state.mutex);
    if (state.rooms.empty() && state.sessions.empty()) state.ioc.stop();
}

int Run(const ServerOptions& options) {
    std::signal(SIGPIPE, SIG_IGN);
    std::error_code made;
    std::filesystem::create_directories(options.roomsDir, made);
    if (!std::filesystem::is_directory(options.roomsDir)) {
        Log("cannot make the rooms folder " + options.roomsDir.string());
        return 1;
    }
    ServerState state;
    state.options = options;
    FitDescriptorLimit(state.options.limits);
    beast::error_code error;
    const tcp::endpoint endpoint(asio::ip::make_address(options.address), options.port);
    state.acceptor.open(endpoint.protocol(), error);
    if (!error) state.acceptor.set_option(asio::socket_base::reuse_address(true), error);
    if (!error) state.acceptor.bind(endpoint, error);
    if (!error) state.acceptor.listen(asio::socket_base::max_listen_connections, error);
    if (error) {
        Log("cannot listen on " + options.address + ":" + std::to_string(options.port) + ": " +
            error.message());
        return 1;
    }
    const tcp::endpoint bound = state.acceptor.local_endpoint();
    const unsigned threads = options.threads != 0 ? options.threads : UsableCores();
    Log("listening on " + bound.address().to_string() + ":" + std::to_string(bound.port()) +
        ", rooms in " + options.roomsDir.string() + ", " + std::to_string(threads) +
        (threads == 1 ? " thread" : " threads"));
    StartDirectory(state, bound.port());
    state.signals.async_wait([&state](beast::error_code failed, int) {
        if (!failed) Stop(state);
    });
    // The rooms resumed first, so that pruning the folder never takes the recording of one.
    ResumeRooms(state);
    asio::post(state.control, [&state] {
        Prune(state);
        Accept(state);
    });
    StartLoadMonitor(state, threads);
    std::vector<std::thread> pool;
    for (unsigned i = 1; i < threads; ++i)
        pool.emplace_back([&state] { state.ioc.run(); });
    state.ioc.run();
    for (std::thread& thread : pool)
        thread.join();
    StopDirectory(state);
    Log("stopped");
    return 0;
}

}  // namespace net::server
