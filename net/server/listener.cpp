// The listener: the io threads, the listening socket, a Session for each connection, and the stop
// on SIGTERM or SIGINT, which stops every room and waits for their recordings to be written: a
// room with clients goes on when the server starts again, one with nobody in it ends for good.
//
// An io_context a thread rather than one run by every thread: a room's lines went to its clients
// on whichever threads had their strands, and waking another thread for each line cost more than
// the threads gave. A connection is accepted on the threads in turn, and once its request names
// its room (`/ROOM`: every client of ours names it) it moves to that room's thread, or, for a room
// not made yet, to the thread serving the fewest connections and rooms.
#include "net/server/server.h"

// Boost 1.74's asio uses std::exchange without including <utility> under C++20.
#include <utility>

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include "net/server/cores.h"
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

// On the listener's strand; each connection gets a strand of its own.
void Accept(ServerState& state, bool failing = false) {
    const std::size_t context = state.nextAccept++ % state.io.size();
    state.acceptor.async_accept(
        asio::make_strand(Context(state, context)),
        [&state, failing, context](beast::error_code error, tcp::socket socket) {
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
                    session->context = context;
                    state.sessions.insert(session);
                    ++state.io[context]->served;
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
    for (const auto& thread : state.io)
        asio::post(thread->context, [&timer = thread->loadTimer] { timer.cancel(); });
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
        StopContexts(state);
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
    if (state.rooms.empty() && state.sessions.empty()) StopContexts(state);
}

void StopContexts(ServerState& state) {
    for (const auto& thread : state.io)
        thread->context.stop();
}

namespace {

std::vector<std::unique_ptr<IoThread>> MakeIoThreads(unsigned threads) {
    std::vector<std::unique_ptr<IoThread>> io;
    for (unsigned i = 0; i < std::max(1U, threads); ++i)
        io.push_back(std::make_unique<IoThread>());
    return io;
}

}  // namespace

// `io` first: the members after it are made on its first thread.
ServerState::ServerState(unsigned threads) : io(MakeIoThreads(threads)) {}

std::size_t QuietestThread(const ServerState& state) {
    std::size_t quietest = 0;
    for (std::size_t i = 1; i < state.io.size(); ++i)
        if (state.io[i]->served < state.io[quietest]->served) quietest = i;
    return quietest;
}

int Run(const ServerOptions& options) {
    std::signal(SIGPIPE, SIG_IGN);
    std::error_code made;
    std::filesystem::create_directories(options.roomsDir, made);
    if (!std::filesystem::is_directory(options.roomsDir)) {
        Log("cannot make the rooms folder " + options.roomsDir.string());
        return 1;
    }
    const unsigned threads = options.threads != 0 ? options.threads : UsableCores();
    ServerState state(threads);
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
    StartLoadMonitor(state);
    // Every thread runs until StopContexts, the first one being this one.
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> busy;
    for (const auto& thread : state.io)
        busy.push_back(asio::make_work_guard(thread->context));
    std::vector<std::thread> pool;
    for (std::size_t i = 1; i < state.io.size(); ++i)
        pool.emplace_back([&context = state.io[i]->context] { context.run(); });
    state.io.front()->context.run();
    for (std::thread& thread : pool)
        thread.join();
    StopDirectory(state);
    Log("stopped");
    return 0;
}

}  // namespace net::server
