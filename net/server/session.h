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
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "net/message_reader.h"
#include "net/protocol.h"
#include "net/server/state.h"

namespace net::server {

class HistoryFile;

// Its members are touched only on its strand (ws's executor); other threads reach it through Post.
// `name` and `peer` are set before its hello goes to a room, and never change after.
struct Session : std::enable_shared_from_this<Session> {
    ServerState& state;
    boost::beast::websocket::stream<ClientStream> ws;
    boost::beast::flat_buffer buffer;
    MessageReader reader;
    std::deque<Line> queue;
    std::size_t queued = 0;  // bytes in `queue`: the live backlog
    bool writing = false;
    Line written;  // the message being written
    bool writingHistory = false;
    // Catching up: the room's history is read from its file and written line by line as the
    // client reads it, apart from the live backlog; then the room's last `at`, and its end if
    // it came meanwhile. `historyRead` is where in the file the client is, also once caught up:
    // a line of the live stream it already had from the file is not sent again.
    std::shared_ptr<HistoryFile> history;
    std::uint64_t historyRead = 0;
    std::string chunk;  // what was read of the file, from `chunkStart`
    std::uint64_t chunkStart = 0;
    std::string_view historyLine;  // the line being written, in `chunk`
    Line pendingAt, pendingEnd;
    bool closing = false;  // no more reading; close once the queue is written
    bool closed = false;
    std::string peer;       // address and port, as the log shows it
    std::string address;    // the client's: the peer's, or the one a trusted proxy names
    bool counted = false;   // counted against its address
    std::string overLimit;  // why its address may not have another connection, if it may not
    LogBudget logs;
    std::string name;
    std::shared_ptr<Room> room;  // the one its hello went to
    std::size_t context = 0;     // of the io contexts (state.h)
    boost::asio::steady_timer helloTimer;
    // The opening request: an upgrade, or a file's.
    boost::beast::http::request<boost::beast::http::string_body> request;
    bool upgraded = false;

    Session(ServerState& shared, boost::asio::ip::tcp::socket socket);

    void Start();
    // Runs `work` on the connection's strand, after what was posted before it. Deferred: from an
    // io thread (a room's line to each of its clients) it runs on that thread once the handler
    // there returns, with no other thread woken for it; waking one for every line cost more than
    // the lines did.
    void Post(std::function<void()> work) {
        boost::asio::defer(ws.get_executor(), std::move(work));
    }
    std::string Who() const;
    // A line of the log about this connection, within its own budget and its address's.
    void Note(const std::string& text);
    // Queues a line of the stream; a client too far behind is refused `slow`.
    void Send(const Line& line);
    // Says why, then closes: the connection reads nothing more.
    void Refuse(const std::string& reason, const std::string& sentence);
    // Closes once everything queued is written (after `end`), the history too.
    void CloseAfterWrites();
    // Starts sending the room's history from `file` (which grows meanwhile) before the live
    // stream, which goes on from `at`, the room's last.
    void CatchUp(const std::shared_ptr<HistoryFile>& file, const Line& at);
    bool CatchingUp() const { return history != nullptr; }
    // A line of the room's stream: sent, or kept for when the client has caught up.
    void Deliver(const Line& line, LineKind kind, std::uint64_t end);

  private:
    void Configure();
    void Opened();
    bool MoveToRoom();
    void Upgrade();
    void Read();
    void Take(const std::string& message);
    void Greet(const Hello& hello);
    void WriteNext();
    bool NextHistoryLine();
    void Close();
    void LeaveRoom();
    void Drop();
};

}  // namespace net::server
