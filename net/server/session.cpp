#include "net/server/session.h"

#include <chrono>

#include "net/server/hello_policy.h"
#include "net/server/http_files.h"
#include "net/server/rooms.h"

namespace net::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr auto kHelloTimeout = std::chrono::seconds(10);
constexpr int kSendBuffer = 64 << 10;
constexpr auto kSlowGrace = std::chrono::seconds(2);  // for a refused slow client to read it

}  // namespace

Session::Session(ServerState& shared, tcp::socket socket)
    : state(shared), ws(std::move(socket)), helloTimer(ws.get_executor()) {}

void Session::Start() {
    beast::error_code ignored;
    const auto endpoint = beast::get_lowest_layer(ws).socket().remote_endpoint(ignored);
    peer = endpoint.address().to_string() + ":" + std::to_string(endpoint.port());
    // One small message a tick: sent at once, not held back for more (Nagle).
    beast::get_lowest_layer(ws).socket().set_option(tcp::no_delay(true), ignored);
    // A client gone without a word (its network dropped) is closed after this long; WebSocket
    // pings, which browsers answer by themselves, keep a quiet one known.
    websocket::stream_base::timeout limits{};
    limits.handshake_timeout = std::chrono::seconds(10);
    limits.idle_timeout = std::chrono::seconds(20);
    limits.keep_alive_pings = true;
    ws.set_option(limits);
    ws.read_message_max(kMaxServerMessage);  // beyond the reader's own limit, for its refusal
    ws.text(true);
    helloTimer.expires_after(kHelloTimeout);
    helloTimer.async_wait([self = shared_from_this()](beast::error_code error) {
        if (error || self->reader.greeted) return;
        if (!self->upgraded) return self->Drop();  // no request came in time
        self->Refuse("malformed", "no hello came");
    });
    // A request that is no upgrade to a WebSocket asks for a file of the site.
    beast::get_lowest_layer(ws).expires_after(kHelloTimeout);
    http::async_read(beast::get_lowest_layer(ws), buffer, request,
                     [self = shared_from_this()](beast::error_code error, std::size_t) {
                         if (error) return self->Drop();
                         beast::get_lowest_layer(self->ws).expires_never();
                         if (websocket::is_upgrade(self->request)) return self->Upgrade();
                         self->helloTimer.cancel();
                         AnswerFile(self->state.options, beast::get_lowest_layer(self->ws),
                                    self->request, [self] { self->Drop(); });
                     });
}

void Session::Upgrade() {
    ws.async_accept(request, [self = shared_from_this()](beast::error_code error) {
        if (error) return self->Drop();
        self->upgraded = true;
        // The stream is a few KB a second: a small kernel buffer is plenty, and keeps what a
        // client that stops reading holds of the server's memory to the backlog and little
        // more (the kernel would otherwise grow it to megabytes).
        beast::error_code ignored;
        beast::get_lowest_layer(self->ws).socket().set_option(
            asio::socket_base::send_buffer_size(kSendBuffer), ignored);
        self->Read();
    });
}

void Session::Read() {
    ws.async_read(buffer, [self = shared_from_this()](beast::error_code error, std::size_t) {
        if (self->closing || self->closed) return;
        if (error) {
            if (error == websocket::error::message_too_big)
                Log("closed " + self->Who() + ": a message beyond the limit");
            return self->Drop();
        }
        const std::string message = beast::buffers_to_string(self->buffer.data());
        self->buffer.consume(self->buffer.size());
        self->Take(message);
        if (!self->closing && !self->closed) self->Read();
    });
}

std::string Session::Who() const {
    return name.empty() ? peer : name + " (" + peer + ")";
}

void Session::Take(const std::string& message) {
    ClientMessage m;
    std::string why;
    const MessageReader::Verdict verdict =
        reader.Take(message, std::chrono::steady_clock::now(), m, why);
    if (verdict != MessageReader::Verdict::Ok) {
        const std::size_t space = why.find(' ');
        Log("closed " + Who() + ": " + why);
        return Refuse(why.substr(0, space), why.substr(space + 1));
    }
    switch (m.kind) {
        case ClientMessage::Kind::Hello:
            return Greet(m.hello);
        case ClientMessage::Kind::Key:
            // A player the room made a spectator (no cycle free, or its seat freed) may still
            // send keys for a moment: they go nowhere.
            if (room && role != Role::Watch)
                room->SendKey(RoomKeyLine(seat, room->IsOwner(*this), m.key));
            return;
        case ClientMessage::Kind::Chat:
            if (room) room->Chat(*this, m.text);
            return;
        case ClientMessage::Kind::Free:
            if (room) room->FreeSeat(*this, m.seat);
            return;
        case ClientMessage::Kind::Owner:
            if (room) room->HandOver(*this, m.text);
            return;
        case ClientMessage::Kind::Ping:
            return Send(std::make_shared<const std::string>(PongLine(m.token)));
        case ClientMessage::Kind::Pong:
            return;
        case ClientMessage::Kind::Mismatch:
            if (room)
                Log("room " + room->name + ": " + Who() + "'s picture differs at call " +
                    std::to_string(m.call));
            return;
    }
}

void Session::Greet(const Hello& hello) {
    helloTimer.cancel();
    name = hello.name;
    const Admission admitted = Admit(state, hello);
    if (!admitted.room) return Refuse(admitted.reason, admitted.sentence);
    role = admitted.role;
    seat = admitted.seat;
    token = admitted.token;
    joined = std::chrono::steady_clock::now();
    // Only a client that asked to watch is closed for a key; one the room seated nowhere may
    // not know yet.
    reader.watching = hello.role == Role::Watch;
    admitted.room->Attach(shared_from_this());
}

void Session::Send(const Line& line) {
    if (closed || (closing && !writing && queue.empty())) return;
    if (!closing && queued + line->size() > state.options.maxBacklog) {
        // What waits is dropped, all but the message being written, so that the refusal is
        // the next thing the client reads; one that reads nothing at all is cut off.
        Log("closed " + Who() + ": it does not read its stream");
        if (writing)
            queue.erase(queue.begin() + 1, queue.end());
        else
            queue.clear();
        const Line refusal = std::make_shared<const std::string>(RefusedLine(
            "slow", "the connection fell too far behind the room's stream; join again"));
        queue.push_back(refusal);
        queued = refusal->size() + (writing ? queue.front()->size() : 0);
        LeaveRoom();
        closing = true;
        beast::get_lowest_layer(ws).expires_after(kSlowGrace);
        if (!writing) WriteNext();
        return;
    }
    queued += line->size();
    queue.push_back(line);
    if (!writing) WriteNext();
}

void Session::WriteNext() {
    if (queue.empty()) {
        writing = false;
        if (closing) Close();
        return;
    }
    writing = true;
    ws.async_write(asio::buffer(*queue.front()),
                   [self = shared_from_this()](beast::error_code error, std::size_t) {
                       if (error) return self->Drop();
                       self->queued -= self->queue.front()->size();
                       self->queue.pop_front();
                       self->WriteNext();
                   });
}

void Session::Refuse(const std::string& reason, const std::string& sentence) {
    if (closing || closed) return;
    Send(std::make_shared<const std::string>(RefusedLine(reason, sentence)));
    LeaveRoom();
    closing = true;
    if (!writing) Close();
}

void Session::CloseAfterWrites() {
    if (closing || closed) return;
    LeaveRoom();
    closing = true;
    if (!writing) Close();
}

void Session::Close() {
    if (closed) return;
    beast::get_lowest_layer(ws).expires_after(std::chrono::seconds(2));
    ws.async_close(websocket::close_code::normal,
                   [self = shared_from_this()](beast::error_code) { self->Drop(); });
}

void Session::LeaveRoom() {
    if (!room) return;
    const std::shared_ptr<Room> was = room;
    room.reset();
    was->Detach(shared_from_this());
}

void Session::Drop() {
    if (closed) return;
    closed = true;
    helloTimer.cancel();
    LeaveRoom();
    beast::error_code ignored;
    beast::get_lowest_layer(ws).socket().close(ignored);
    state.sessions.erase(shared_from_this());
    StopIfDone(state);
}

}  // namespace net::server
