// The listener: the listening socket, a Session for each connection, and the stop on SIGTERM or
// SIGINT, which ends every room and waits for their recordings to be whole.
#include "net/server/server.h"

// Boost 1.74's asio uses std::exchange without including <utility> under C++20.
#include <utility>

#include <signal.h>

#include <cstdio>
#include <filesystem>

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

void Accept(ServerState& state) {
    state.acceptor.async_accept([&state](beast::error_code error, tcp::socket socket) {
        if (state.stopping) return;
        if (!error) {
            auto session = std::make_shared<Session>(state, std::move(socket));
            state.sessions.insert(session);
            session->Start();
        }
        Accept(state);
    });
}

void Stop(ServerState& state) {
    if (state.stopping) return;
    state.stopping = true;
    Log("stopping: ending every room");
    beast::error_code ignored;
    state.acceptor.close(ignored);
    for (const auto& [name, room] : state.rooms)
        if (room->pid > 0) kill(room->pid, SIGTERM);
    for (const auto& session : std::set(state.sessions))
        if (!session->room) session->Refuse("ended", "the server is shutting down");
    state.grace.expires_after(kShutdownGrace);
    state.grace.async_wait([&state](beast::error_code error) {
        if (error) return;
        for (const auto& [name, room] : state.rooms)
            if (room->pid > 0) kill(room->pid, SIGKILL);
        state.ioc.stop();
    });
    StopIfDone(state);
}

}  // namespace

void Log(const std::string& text) {
    std::fprintf(stderr, "brimvolt-server: %s\n", text.c_str());
}

void StopIfDone(ServerState& state) {
    if (state.stopping && state.rooms.empty() && state.sessions.empty()) state.ioc.stop();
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
        ", rooms in " + options.roomsDir.string());
    StartDirectory(state, bound.port());
    state.signals.async_wait([&state](beast::error_code failed, int) {
        if (!failed) Stop(state);
    });
    Accept(state);
    state.ioc.run();
    StopDirectory(state);
    Log("stopped");
    return 0;
}

}  // namespace net::server
