// One client's connection: its opening HTTP request (an upgrade to a WebSocket, or a file of the
// site), then its messages, each read by the MessageReader before it goes further, and the room's
// stream sent to it under a bounded backlog.
#pragma once

// Boost 1.74's asio uses std::exchange without including <utility> under C++20.
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <deque>
#include <memory>
#include <string>

#include "net/message_reader.h"
#include "net/protocol.h"
#include "net/server/state.h"

namespace net::server {

struct Session : std::enable_shared_from_this<Session> {
    ServerState& state;
    boost::beast::websocket::stream<boost::beast::tcp_stream> ws;
    boost::beast::flat_buffer buffer;
    MessageReader reader;
    std::deque<Line> queue;
    std::size_t queued = 0;
    bool writing = false;
    bool closing = false;  // no more reading; close once the queue is written
    bool closed = false;
    std::string peer;
    std::string name;
    Role role = Role::Player;
    int seat = 0;
    std::string token;  // its seat's, or its own as a spectator
    std::chrono::steady_clock::time_point joined{};
    std::shared_ptr<Room> room;
    boost::asio::steady_timer helloTimer;
    // The opening request: an upgrade, or a file's.
    boost::beast::http::request<boost::beast::http::string_body> request;
    bool upgraded = false;

    Session(ServerState& shared, boost::asio::ip::tcp::socket socket);

    void Start();
    std::string Who() const;
    // Queues a line of the stream; a client too far behind is refused `slow`.
    void Send(const Line& line);
    // Says why, then closes: the connection reads nothing more.
    void Refuse(const std::string& reason, const std::string& sentence);
    // Closes once everything queued is written (after `end`).
    void CloseAfterWrites();

  private:
    void Upgrade();
    void Read();
    void Take(const std::string& message);
    void Greet(const Hello& hello);
    void WriteNext();
    void Close();
    void LeaveRoom();
    void Drop();
};

}  // namespace net::server
