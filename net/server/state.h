// What the server's parts share: the one io_context, the listening socket, the rooms by name and
// every open connection. One ServerState lives in Run for the server's life; the listener, each
// connection and each room are given it by reference.
#pragma once

// Boost 1.74's asio uses std::exchange without including <utility> under C++20.
#include <utility>

#include <boost/asio.hpp>
#include <csignal>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "net/server/server.h"

namespace net::directory {
struct Directory;
}

namespace net::server {

struct Room;
struct Session;

// A line of a room's stream, written once and sent to each of its clients.
using Line = std::shared_ptr<const std::string>;

struct ServerState {
    boost::asio::io_context ioc;
    boost::asio::ip::tcp::acceptor acceptor{ioc};
    boost::asio::signal_set signals{ioc, SIGTERM, SIGINT};
    boost::asio::steady_timer grace{ioc};
    ServerOptions options;
    std::map<std::string, std::shared_ptr<Room>> rooms;
    std::set<std::shared_ptr<Session>> sessions;  // every open connection
    bool stopping = false;
    std::shared_ptr<directory::Directory> directory;  // none without --redis
    std::string publicAddress;  // how clients reach this server, as the directory names it
};

// A line of the server's log, on standard error.
void Log(const std::string& text);

// Once stopping, the server ends when its last room and connection have gone.
void StopIfDone(ServerState& state);

}  // namespace net::server
