#include "net/server/session.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "net/server/hello_policy.h"
#include "net/server/history.h"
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
// Of that, what may wait in the kernel unsent (the client's window shut): past it the stream waits
// in the connection's queue, where the backlog counts it.
constexpr int kUnsentInKernel = 16 << 10;
constexpr auto kSlowGrace = std::chrono::seconds(2);  // for a refused slow client to read it
// What a client sends is a few keys a second: this bounds what any frames of it cost to read.
constexpr std::size_t kReadBytesPerSecond = 8 << 10;
// Past the cap on all unsent streams, a client this far behind is the one refused.
constexpr std::size_t kFairBacklog = 64 << 10;
// A late joiner's history is read from its file this much at a time.
constexpr std::size_t kHistoryChunk = 64 << 10;

// Counts a connection from `address`: why it is over its address's limit, if it is. `far`: so
// far over that it is closed without a word.
std::string Count(ServerState& state, const std::string& address, bool& far) {
    const std::lock_guard lock(state.mutex);
    std::string over = CountConnection(state, address);
    const std::size_t limit = state.options.limits.connectionsPerAddress;
    far = limit != 0 && state.addresses[address].connections > 2 * limit;
    if (far) state.refusals.Log("refused a connection from " + address + ": " + over);
    return over;
}

std::string Plain(const asio::ip::address& address) {
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()).to_string();
    return address.to_string();
}

}  // namespace

Session::Session(ServerState& shared, tcp::socket socket)
    : state(shared),
      ws(std::move(socket)),
      logs(shared.options.limits.logLinesPerMinute),
      helloTimer(ws.get_executor()) {}

void Session::Start() {
    beast::error_code ignored;
    const auto endpoint = beast::get_lowest_layer(ws).socket().remote_endpoint(ignored);
    address = Plain(endpoint.address());
    peer = address + ":" + std::to_string(endpoint.port());
    // Behind a trusted proxy the client is known once its request names it.
    if (!TrustedProxy(state.options, address)) {
        counted = true;
        bool far = false;
        overLimit = Count(state, address, far);
        if (far) return Drop();
    }
    Configure();
    // A request that is no upgrade to a WebSocket asks for a file of the site.
    beast::get_lowest_layer(ws).expires_after(kHelloTimeout);
    http::async_read(beast::get_lowest_layer(ws), buffer, request,
                     [self = shared_from_this()](beast::error_code error, std::size_t) {
                         if (error) return self->Drop();
                         beast::get_lowest_layer(self->ws).expires_never();
                         self->Opened();
                     });
}

void Session::Configure() {
    beast::error_code ignored;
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
}

void Session::Opened() {
    auto& stream = beast::get_lowest_layer(ws);
    if (!counted) {
        const auto forwarded = request["X-Forwarded-For"];
        const std::string proxy = address;
        address = ClientAddress(state.options, proxy,
                                std::string_view(forwarded.data(), forwarded.size()));
        if (address != proxy) peer = address + " via " + peer;
        counted = true;
        bool far = false;
        overLimit = Count(state, address, far);
        if (far) return Drop();
    }
    const auto done = [self = shared_from_this()] { self->Drop(); };
    if (!websocket::is_upgrade(request)) {
        helloTimer.cancel();
        if (overLimit.empty()) return AnswerFile(state.options, stream, request, done);
        LogRefusal(state, "refused " + peer + ": " + overLimit);
        return AnswerRefusal(stream, request, http::status::service_unavailable, overLimit, done);
    }
    const auto origin = request[http::field::origin];
    const auto host = request[http::field::host];
    if (!OriginAllowed(state.options, std::string_view(origin.data(), origin.size()),
                       std::string_view(host.data(), host.size()))) {
        helloTimer.cancel();
        const std::string sentence =
            "this server takes no connections from pages of " + std::string(origin);
        LogRefusal(state, "refused " + peer + ": " + sentence);
        return AnswerRefusal(stream, request, http::status::forbidden, sentence, done);
    }
    if (MoveToRoom()) return;
    Upgrade();
}

// A connection that names its room in its path (`/ROOM`) goes on on the io thread of that room,
// or of the quietest thread for a room not made yet, so that the room's lines reach it on the
// thread that has them: its socket is handed to a Session made there, which takes over where
// this one stops. One that names no room, or a room other than its hello's, is served wherever it
// is, only at the cost of a thread woken for each line.
bool Session::MoveToRoom() {
    const auto target = request.target();
    std::string_view path(target.data(), target.size());
    path = path.substr(0, path.find('?'));
    if (state.stopping || !path.starts_with('/') || !ValidName(path.substr(1))) return false;
    std::size_t to = 0;
    {
        const std::lock_guard lock(state.mutex);
        const auto found = state.rooms.find(std::string(path.substr(1)));
        to = found != state.rooms.end() ? found->second->thread : QuietestThread(state);
    }
    if (to == context) return false;
    auto& socket = beast::get_lowest_layer(ws).socket();
    beast::error_code failed;
    const auto protocol = socket.local_endpoint(failed).protocol();
    if (failed) return false;
    const int fd = socket.release(failed);
    if (failed) return false;
    tcp::socket moved(asio::make_strand(Context(state, to)));
    moved.assign(protocol, fd, failed);
    if (failed) {
        ::close(fd);
        Drop();
        return true;
    }
    auto next = std::make_shared<Session>(state, std::move(moved));
    next->context = to;
    next->peer = peer;
    next->address = address;
    next->counted = counted;
    next->overLimit = overLimit;
    next->request = std::move(request);
    next->buffer = std::move(buffer);
    // This one is done: its count and its place among the connections are the new one's.
    counted = false;
    closed = true;
    helloTimer.cancel();
    {
        const std::lock_guard lock(state.mutex);
        if (state.sessions.erase(shared_from_this()) != 0) --state.io[context]->served;
        state.sessions.insert(next);
        ++state.io[to]->served;
    }
    next->Post([next] {
        next->Configure();
        next->Upgrade();
    });
    return true;
}

void Session::Upgrade() {
    ws.async_accept(request, [self = shared_from_this()](beast::error_code error) {
        if (error) return self->Drop();
        self->upgraded = true;
        // The stream is a few KB a second: a small kernel buffer is plenty, and keeps what a
        // client that stops reading holds of the server's memory to the backlog and little
        // more (the kernel would otherwise grow it to megabytes).
        beast::error_code ignored;
        auto& stream = beast::get_lowest_layer(self->ws);
        stream.socket().set_option(asio::socket_base::send_buffer_size(kSendBuffer), ignored);
        // How much of the send buffer a stream takes depends on how the kernel packs its small
        // writes, which varies threefold with what else the writing thread writes: without this
        // bound a client that reads nothing could hide from 36 KB to over 100 KB of its stream
        // there, and its backlog would fill only after that, seconds later or never before the
        // idle timeout. What is in flight is not counted, so a far client still gets its history
        // at the link's pace.
#ifdef TCP_NOTSENT_LOWAT
        setsockopt(stream.socket().native_handle(), IPPROTO_TCP, TCP_NOTSENT_LOWAT,
                   &kUnsentInKernel, sizeof kUnsentInKernel);
#endif
        stream.rate_policy().Limit(kReadBytesPerSecond);
        stream.rate_policy().spent = [weak = std::weak_ptr<Session>(self)] {
            const auto session = weak.lock();
            if (!session) return;
            asio::post(session->ws.get_executor(), [session] {
                if (session->closing || session->closed) return;
                session->Note("closed " + session->Who() + ": more than " +
                              std::to_string(kReadBytesPerSecond) + " bytes in a second");
                session->Refuse("flood", "too much sent too fast");
            });
        };
        // Control frames count as messages: pings and pongs are no way past the rate limit.
        self->ws.control_callback(
            [weak = std::weak_ptr<Session>(self)](websocket::frame_type, beast::string_view) {
                const auto session = weak.lock();
                if (!session || session->closing || session->closed ||
                    session->reader.messages.Take(std::chrono::steady_clock::now()))
                    return;
                asio::post(session->ws.get_executor(), [session] {
                    if (session->closing || session->closed) return;
                    session->Note("closed " + session->Who() + ": too many control frames");
                    session->Refuse("flood", "too many messages");
                });
            });
        if (!self->overLimit.empty()) {
            LogRefusal(self->state, "refused " + self->peer + ": " + self->overLimit);
            return self->Refuse("full", self->overLimit);
        }
        self->Read();
    });
}

void Session::Read() {
    ws.async_read(buffer, [self = shared_from_this()](beast::error_code error, std::size_t) {
        if (self->closing || self->closed) return;
        if (error) {
            if (error == websocket::error::message_too_big)
                self->Note("closed " + self->Who() + ": a message beyond the limit");
            return self->Drop();
        }
        const std::string message = beast::buffers_to_string(self->buffer.data());
        self->buffer.consume(self->buffer.size());
        self->Take(message);
        if (!self->closing && !self->closed) self->Read();
    });
}

void Session::Note(const std::string& text) {
    constexpr std::size_t kAddressesLogged = 4096;  // past it their budgets start again
    if (!logs.rate.Take(std::chrono::steady_clock::now())) {
        ++logs.suppressed;
        return;
    }
    logs.whose = "about " + Who();
    logs.Flush();
    const std::lock_guard lock(state.mutex);
    if (state.addressLogs.size() >= kAddressesLogged) state.addressLogs.clear();
    const double perMinute = state.options.limits.logLinesPerMinute;
    state.addressLogs.try_emplace(address, perMinute * 4, 40, "from " + address)
        .first->second.Log(text);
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
        Note("closed " + Who() + ": " + why);
        return Refuse(why.substr(0, space), why.substr(space + 1));
    }
    switch (m.kind) {
        case ClientMessage::Kind::Hello:
            return Greet(m.hello);
        case ClientMessage::Kind::Key:
            if (room) room->Key(shared_from_this(), m.key, m.stamp);
            return;
        case ClientMessage::Kind::Chat:
            if (room) room->Chat(shared_from_this(), m.text);
            return;
        case ClientMessage::Kind::Free:
            if (room) room->FreeSeat(shared_from_this(), m.seat);
            return;
        case ClientMessage::Kind::Owner:
            if (room) room->HandOver(shared_from_this(), m.text);
            return;
        case ClientMessage::Kind::Bot:
            if (room) room->SeatBot(shared_from_this(), m.seat, m.level);
            return;
        case ClientMessage::Kind::Ping:
            return Send(std::make_shared<const std::string>(PongLine(m.token)));
        case ClientMessage::Kind::Pong:
            return;
        case ClientMessage::Kind::Mismatch:
            if (room)
                Note("room " + room->name + ": " + Who() + "'s picture differs at call " +
                     std::to_string(m.call));
            return;
    }
}

void Session::Greet(const Hello& hello) {
    helloTimer.cancel();
    name = hello.name;
    const Admission admitted = Admit(state, hello, address, context);
    if (!admitted.room)
        Note("refused " + Who() + " in room " + hello.room + ": " + admitted.reason + " " +
             admitted.sentence);
    if (!admitted.room) return Refuse(admitted.reason, admitted.sentence);
    // Only a client that asked to watch is closed for a key; one the room seated nowhere may
    // not know yet.
    reader.watching = hello.role == Role::Watch;
    // The room gives the seat, or refuses it, on its strand; what the connection sends
    // meanwhile follows the hello there.
    room = admitted.room;
    room->Join(shared_from_this(), hello, admitted.made);
}

void Session::Send(const Line& line) {
    if (closed || (closing && !writing && queue.empty())) return;
    const bool overAll =
        state.unread.load() + line->size() > state.options.limits.unread && queued > kFairBacklog;
    if (!closing && (queued + line->size() > state.options.maxBacklog || overAll)) {
        // What waits is dropped, the history too, so that the refusal is the next thing the
        // client reads after the message being written; one that reads nothing is cut off.
        Note("closed " + Who() +
             (overAll ? ": the server's unsent streams are full and it is "
                        "among the furthest behind"
                      : ": it does not read its stream"));
        queue.clear();
        history.reset();
        const Line refusal = std::make_shared<const std::string>(RefusedLine(
            "slow", "the connection fell too far behind the room's stream; join again"));
        queue.push_back(refusal);
        state.unread -= queued;
        queued = refusal->size() + (writing && !writingHistory ? written->size() : 0);
        state.unread += queued;
        LeaveRoom();
        closing = true;
        beast::get_lowest_layer(ws).expires_after(kSlowGrace);
        if (!writing) WriteNext();
        return;
    }
    queued += line->size();
    state.unread += line->size();
    queue.push_back(line);
    if (!writing) WriteNext();
}

void Session::CatchUp(const std::shared_ptr<HistoryFile>& file, const Line& at) {
    if (closing || closed) return;
    history = file;
    historyRead = 0;
    chunk.clear();
    chunkStart = 0;
    pendingAt = at;
    if (!writing) WriteNext();
}

void Session::Deliver(const Line& line, LineKind kind, std::uint64_t end) {
    switch (kind) {
        case LineKind::History:
            if (CatchingUp()) {
                // The file has it, unless the history is past its limit: then this client
                // cannot catch up.
                if (end == 0)
                    Refuse("slow", "the room's history is too long to catch up on; join again");
                return;
            }
            if (end != 0) {
                if (end <= historyRead) return;  // had from the file
                historyRead = end;
            }
            return Send(line);
        case LineKind::At:
            if (CatchingUp()) {
                pendingAt = line;
                return;
            }
            return Send(line);
        case LineKind::End:
            if (CatchingUp()) {
                pendingEnd = line;
                return;
            }
            return Send(line);
        case LineKind::Lobby:
            return Send(line);
    }
}

// The next line of the history, from what was read of the file or a new read of it.
bool Session::NextHistoryLine() {
    const std::uint64_t inChunk = historyRead - chunkStart;
    if (historyRead < chunkStart || inChunk >= chunk.size()) {
        if (!history->ReadLines(historyRead, kHistoryChunk, chunk)) return false;
        chunkStart = historyRead;
    }
    const std::size_t from = static_cast<std::size_t>(historyRead - chunkStart);
    const std::size_t newline = chunk.find('\n', from);
    if (newline == std::string::npos) return false;
    historyLine = std::string_view(chunk).substr(from, newline - from);
    return true;
}

void Session::WriteNext() {
    // The history goes when nothing else waits: what the queue holds while catching up is the
    // welcome, pongs, the lobby's lines or a refusal, never a line of the stream.
    writing = false;
    writingHistory = false;
    if (queue.empty() && history && !closing) {
        if (historyRead < history->Size()) {
            writingHistory = NextHistoryLine();
            if (!writingHistory) {
                Note("closed " + Who() + ": the room's history cannot be read");
                history.reset();
                return Refuse("ended", "the server cannot send this room's history");
            }
        } else {
            // Caught up: from here on the live stream, from the room's last `at`.
            history.reset();
            chunk = std::string();
            if (pendingAt) Send(pendingAt);
            pendingAt.reset();
            if (pendingEnd) {
                Send(pendingEnd);
                pendingEnd.reset();
                closing = true;
            }
            if (writing) return;  // Send started writing them
        }
    }
    if (!writingHistory && queue.empty()) {
        if (closing) Close();
        return;
    }
    writing = true;
    if (!writingHistory) {
        written = queue.front();
        queue.pop_front();
    }
    const asio::const_buffer message = writingHistory
                                           ? asio::buffer(historyLine.data(), historyLine.size())
                                           : asio::buffer(*written);
    ws.async_write(message, [self = shared_from_this()](beast::error_code error, std::size_t) {
        if (error || self->closed) return self->Drop();
        if (self->writingHistory) {
            self->historyRead += self->historyLine.size() + 1;
        } else {
            self->queued -= self->written->size();
            self->state.unread -= self->written->size();
        }
        self->written.reset();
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
    if (CatchingUp()) return;  // closes once the history and its end are written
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
    was->Leave(shared_from_this());
}

void Session::Drop() {
    if (closed) return;
    closed = true;
    helloTimer.cancel();
    LeaveRoom();
    state.unread -= queued;
    queued = 0;
    logs.whose = "about " + Who();
    logs.Flush();
    beast::error_code ignored;
    beast::get_lowest_layer(ws).socket().close(ignored);
    {
        const std::lock_guard lock(state.mutex);
        if (counted) ReleaseConnection(state, address);
        counted = false;
        if (state.sessions.erase(shared_from_this()) != 0) --state.io[context]->served;
    }
    StopIfDone(state);
}

}  // namespace net::server
