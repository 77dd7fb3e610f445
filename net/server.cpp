/*
 * Serves matches over WebSocket and the site's files over plain HTTP from one port, with each
 * room's program in a process of its own. One thread runs the io_context, so handlers never
 * overlap and the shared state needs no locks. A connection's first request decides between a file
 * and an upgrade; after the upgrade, a hello finds or makes a room and the session attaches to it.
 * Keys go from session to room to process; the process's lines come back through the room to its
 * sessions. Handlers hold shared pointers to the session or room they serve, which keeps it alive
 * until its last operation completes.
 */
#include "net/server.h"

// Boost 1.74's asio uses std::exchange without including <utility> under C++20.
#include <utility>

#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <map>
#include <memory>
#include <set>

#include "net/message_reader.h"
#include "net/protocol.h"

namespace net::server {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Line = std::shared_ptr<const std::string>;

constexpr std::size_t kMaxRooms = 1000;
constexpr std::size_t kMaxClientsPerRoom = 64;
// Used twice: for the opening HTTP request to arrive, and for the time from connecting to the
// hello.
constexpr auto kHelloTimeout = std::chrono::seconds(10);
// The time between SIGTERM and SIGKILL for rooms still running when the server stops.
constexpr auto kShutdownGrace = std::chrono::seconds(5);
constexpr int kSendBuffer = 64 << 10;
constexpr auto kSlowGrace = std::chrono::seconds(2);  // for a refused slow client to read it

void Log(const std::string& text) {
    std::fprintf(stderr, "brimvolt-server: %s\n", text.c_str());
}

struct Session;

// One room and the pipe to its process. It lives in Server::rooms until the pipe fails or ends,
// whether or not anybody is connected, so players can leave and come back while the program runs.
struct Room : std::enable_shared_from_this<Room> {
    std::string name;
    pid_t pid = -1;
    asio::posix::stream_descriptor pipe;
    // Bytes read past a newline stay here for the next Read, so lines that arrive together are
    // still taken one by one.
    asio::streambuf incoming;
    std::deque<std::string> toRoom;  // key lines for the room's process
    std::vector<Line> history;       // recording and hash lines, for late joiners
    // The newest `at` line. Each replaces the last and none goes into the history, so the history
    // does not grow with them.
    Line lastAt;
    // The name from the hello that made the room. Ownership goes by name, so it survives a
    // reconnect.
    std::string owner;
    // Detach does not clear these: a seat stays with its name after a disconnect, for as long as
    // the room lives.
    std::array<std::string, 5> seatNames{};  // by cycle; [0] unused
    std::array<bool, 5> botSeats{};
    std::set<std::shared_ptr<Session>> sessions;
    asio::steady_timer emptyTimer;
    bool ended = false;  // the program ended (`end` came)

    Room(asio::io_context& ioc, int fd) : pipe(ioc, fd), emptyTimer(ioc) {}
    void Read();
    void OnLine(const std::string& line);
    void Finished();
    void SendKey(const std::string& line);
    void WriteNext();
    void Attach(const std::shared_ptr<Session>& session);
    void Detach(const std::shared_ptr<Session>& session);
};

// The whole server's state, held on Run's stack. Its handlers capture a bare `this`, which holds
// because Run does not return before the loop has stopped.
struct Server {
    // Declared first, so it is built before the acceptor, signals and timers that use it and
    // destroyed after them.
    asio::io_context ioc;
    tcp::acceptor acceptor{ioc};
    asio::signal_set signals{ioc, SIGTERM, SIGINT};
    asio::steady_timer grace{ioc};
    ServerOptions options;
    std::map<std::string, std::shared_ptr<Room>> rooms;
    std::set<std::shared_ptr<Session>> sessions;  // every open connection
    bool stopping = false;

    void Accept();
    void Stop();
    // Ends the loop once stopping has begun and the last room and connection are gone. Whatever
    // removes a room or a session must call this afterwards, or a stop would wait out the whole
    // grace time.
    void StopIfDone() {
        if (stopping && rooms.empty() && sessions.empty()) ioc.stop();
    }
    std::shared_ptr<Room> MakeRoom(const Hello& hello, std::string& why);
};

// Set by Run before the first handler can run, and null again after the loop. Sessions and rooms
// reach the server through it.
Server* server = nullptr;

// One connection, from accept to Drop. It passes from open to `closing` (what is queued may still
// go out) to `closed` (the socket is gone); neither flag is ever taken back, and handlers that
// complete late test them first.
struct Session : std::enable_shared_from_this<Session> {
    websocket::stream<beast::tcp_stream> ws;
    beast::flat_buffer buffer;
    MessageReader reader;
    // While `writing` is true the front element is the message being sent and must stay in place
    // until its handler pops it.
    std::deque<Line> queue;
    // The bytes in `queue`, with the message being written counted in; compared with maxBacklog.
    std::size_t queued = 0;
    bool writing = false;
    bool closing = false;  // no more reading; close once the queue is written
    bool closed = false;
    std::string peer;
    std::string name;
    Role role = Role::Player;
    int seat = 0;
    std::shared_ptr<Room> room;
    asio::steady_timer helloTimer;
    http::request<http::string_body> request;  // the opening one: an upgrade, or a file's
    bool upgraded = false;

    explicit Session(tcp::socket socket) : ws(std::move(socket)), helloTimer(ws.get_executor()) {}

    // Sets the connection's limits and reads the opening request. It uses shared_from_this, so the
    // session must already be owned by a shared_ptr, as Accept arranges.
    void Start() {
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
            // Cancelling the timer gives an error here; `greeted` covers a wait that ran out just
            // as the hello came. Before the upgrade there is no WebSocket to carry a refusal, so
            // the connection is simply dropped.
            if (error || self->reader.greeted) return;
            if (!self->upgraded) return self->Drop();  // no request came in time
            self->Refuse("malformed", "no hello came");
        });
        // A request that is no upgrade to a WebSocket asks for a file of the site.
        beast::get_lowest_layer(ws).expires_after(kHelloTimeout);
        http::async_read(beast::get_lowest_layer(ws), buffer, request,
                         [self = shared_from_this()](beast::error_code error, std::size_t) {
                             if (error) return self->Drop();
                             // From here the WebSocket stream keeps its own timeouts, and Beast
                             // wants the TCP stream's timer off so that the two do not clash.
                             beast::get_lowest_layer(self->ws).expires_never();
                             if (websocket::is_upgrade(self->request)) return self->Upgrade();
                             self->SendFile();
                         });
    }

    void Upgrade() {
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

    // Answers one GET or HEAD and then closes. Any status but 200, or a file that cannot be
    // opened, becomes an empty 404.
    void SendFile() {
        helloTimer.cancel();
        const bool get = request.method() == http::verb::get;
        HttpFile answer;
        if ((get || request.method() == http::verb::head) && server->options.httpFile) {
            const auto target = request.target();
            const auto encoding = request[http::field::accept_encoding];
            answer = server->options.httpFile(std::string_view(target.data(), target.size()),
                                              std::string_view(encoding.data(), encoding.size()));
        }
        http::file_body::value_type body;
        beast::error_code error;
        if (answer.status == 200) body.open(answer.file.c_str(), beast::file_mode::scan, error);
        auto response = std::make_shared<http::response<http::file_body>>();
        response->version(request.version());
        response->keep_alive(false);
        response->set(http::field::server, "brimvolt-server");
        if (answer.status != 200 || error) {
            response->result(http::status::not_found);
            response->set(http::field::content_type, "text/plain; charset=utf-8");
            response->content_length(0);
        } else {
            response->result(http::status::ok);
            for (const auto& [field, value] : answer.headers)
                response->set(field, value);
            // Read before the body is moved away. HEAD gets the same length as GET but no file
            // attached.
            const std::uint64_t size = body.size();
            if (get) response->body() = std::move(body);
            response->content_length(size);
        }
        // The response is captured only to keep it alive: async_write holds a reference to it
        // until the handler runs.
        http::async_write(beast::get_lowest_layer(ws), *response,
                          [self = shared_from_this(), response](beast::error_code, std::size_t) {
                              beast::error_code ignored;
                              beast::get_lowest_layer(self->ws).socket().shutdown(
                                  tcp::socket::shutdown_both, ignored);
                              self->Drop();
                          });
    }

    // Keeps one read outstanding. The next starts after Take has dealt with the message, and not
    // if Take began a close.
    void Read() {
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

    std::string Who() const { return name.empty() ? peer : name + " (" + peer + ")"; }

    // Runs one message through the reader's checks, then acts on it. A message the reader does not
    // accept ends the connection.
    void Take(const std::string& message) {
        ClientMessage m;
        std::string why;
        const MessageReader::Verdict verdict =
            reader.Take(message, std::chrono::steady_clock::now(), m, why);
        if (verdict != MessageReader::Verdict::Ok) {
            // `why` is a reason word, a space and a sentence, and is split at the first space.
            // With no space, find gives npos, npos + 1 wraps to 0, and both parts are the whole
            // text.
            const std::size_t space = why.find(' ');
            Log("closed " + Who() + ": " + why);
            return Refuse(why.substr(0, space), why.substr(space + 1));
        }
        switch (m.kind) {
            case ClientMessage::Kind::Hello:
                return Greet(m.hello);
            case ClientMessage::Kind::Key:
                // Keys from watchers, or from a session in no room, are dropped without an answer.
                // The seat and the owner flag come from the server's own record, not from the
                // message.
                if (room && role != Role::Watch)
                    room->SendKey(RoomKeyLine(seat, room->owner == name, m.key));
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

    // Settles whether a hello gets in, and as what. Each refusal returns at once, and Attach comes
    // last, so a refused session never joins the room's set.
    void Greet(const Hello& hello) {
        helloTimer.cancel();
        name = hello.name;
        if (hello.protocol != kProtocolVersion)
            return Refuse("version", "this server speaks protocol " +
                                         std::to_string(kProtocolVersion) + ", the client " +
                                         std::to_string(hello.protocol) + "; update the older one");
        if (hello.build != BuildId())
            return Refuse("build", "the server runs build " + std::string(BuildId()) +
                                       " and the client is build " + hello.build +
                                       "; both must be the same build to play together");
        if (server->stopping) return Refuse("ended", "the server is shutting down");
        std::shared_ptr<Room> target;
        if (const auto found = server->rooms.find(hello.room); found != server->rooms.end()) {
            target = found->second;
        } else {
            std::string why;
            // Checked before MakeRoom, so that a hello that contradicts itself starts no process.
            if (hello.role == Role::Seat)
                for (const seats::BotSeat& bot : hello.bots)
                    if (bot.seat == hello.seat)
                        return Refuse("seat", "cycle " + std::to_string(bot.seat) +
                                                  " cannot be both yours and a bot's");
            target = server->MakeRoom(hello, why);
            if (!target) return Refuse("full", why);
        }
        // A room stays in the map from its `end` line until its pipe closes; nobody may join in
        // between.
        if (target->ended) return Refuse("ended", "the room's program has ended");
        // A name keeps its seat: asking for none gets it back; asking for another is refused.
        int held = 0;
        for (int cycle = 1; cycle <= 4; ++cycle)
            if (target->seatNames[static_cast<std::size_t>(cycle)] == name) held = cycle;
        role = hello.role;
        seat = hello.seat;
        // If a name holds cycle 2 and joins as a plain player, it gets seat 2 again. If it asks
        // for cycle 3 it is refused below, because `held` is 2.
        if (role == Role::Player && held != 0) {
            role = Role::Seat;
            seat = held;
        }
        if (role == Role::Seat) {
            const auto at = static_cast<std::size_t>(seat);
            if (target->botSeats[at])
                return Refuse("seat", "cycle " + std::to_string(seat) + " is a computer player's");
            if (held != 0 && held != seat)
                return Refuse("seat", name + " already plays cycle " + std::to_string(held));
            if (!target->seatNames[at].empty() && target->seatNames[at] != name)
                return Refuse("seat", "cycle " + std::to_string(seat) + " is " +
                                          target->seatNames[at] + "'s");
            target->seatNames[at] = name;
        }
        if (role == Role::Watch) seat = 0;
        reader.watching = role == Role::Watch;
        if (target->sessions.size() >= kMaxClientsPerRoom)
            return Refuse("full",
                          "the room has " + std::to_string(kMaxClientsPerRoom) + " clients");
        target->Attach(shared_from_this());
    }

    // Queues a line and starts the writer if it is idle. A Line is shared, so sending one to a
    // whole room copies pointers, not text. This can take the session out of its room, so a caller
    // looping over the room's sessions must loop over a copy.
    void Send(const Line& line) {
        // A closing session with nothing left to write already has its close under way, and no
        // message may follow that.
        if (closed || (closing && !writing && queue.empty())) return;
        // Landing exactly on the limit is allowed: with a limit of 1000 and 900 queued, a line of
        // 100 goes in and one of 101 does not. The refusal itself is pushed directly, past this
        // test.
        if (!closing && queued + line->size() > server->options.maxBacklog) {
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
            // Counted afresh after the drop: with 300 bytes in flight and a refusal of 90,
            // `queued` is 390. The message in flight has to be included because its handler will
            // subtract it.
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

    // Sends the queue one message at a time, since a WebSocket stream allows a single async_write
    // at once. Each completion pops the front and calls this again; an empty queue ends the chain
    // and, if the session is closing, starts the close.
    void WriteNext() {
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

    // Says why, then closes: the connection reads nothing more.
    void Refuse(const std::string& reason, const std::string& sentence) {
        if (closing || closed) return;
        // Sent before `closing` is set: on an idle session Send would otherwise discard it. The
        // close then follows from WriteNext once the queue has drained.
        Send(std::make_shared<const std::string>(RefusedLine(reason, sentence)));
        LeaveRoom();
        closing = true;
        if (!writing) Close();
    }

    // Closes once everything queued is written (after `end`).
    void CloseAfterWrites() {
        if (closing || closed) return;
        LeaveRoom();
        closing = true;
        if (!writing) Close();
    }

    // Does the closing handshake with a limit of two seconds, so a peer that does not answer
    // cannot hold the session. Success and failure both lead to Drop.
    void Close() {
        if (closed) return;
        beast::get_lowest_layer(ws).expires_after(std::chrono::seconds(2));
        ws.async_close(websocket::close_code::normal,
                       [self = shared_from_this()](beast::error_code) { self->Drop(); });
    }

    void LeaveRoom() {
        if (!room) return;
        // `was` keeps the room alive through Detach after the session's own pointer is cleared. A
        // second call finds no room and does nothing.
        const std::shared_ptr<Room> was = room;
        room.reset();
        was->Detach(shared_from_this());
    }

    // The end of every connection, and harmless to repeat. `closed` is set first, so that
    // operations the socket's closing cancels find it set. The server's set gives up its pointer
    // here, so callers must hold their own, as the handlers' `self` does.
    void Drop() {
        if (closed) return;
        closed = true;
        helloTimer.cancel();
        LeaveRoom();
        beast::error_code ignored;
        beast::get_lowest_layer(ws).socket().close(ignored);
        server->sessions.erase(shared_from_this());
        server->StopIfDone();
    }
};

void Room::Read() {
    asio::async_read_until(
        pipe, incoming, '\n', [self = shared_from_this()](beast::error_code error, std::size_t n) {
            if (error) return self->Finished();
            // `n` counts the newline: for `end 0\n` it is 6, so five characters become the line
            // and consume(1) removes the newline.
            std::string line(n - 1, '\0');
            self->incoming.sgetn(line.data(), static_cast<std::streamsize>(n - 1));
            self->incoming.consume(1);
            self->OnLine(line);
            self->Read();
        });
}

// Sorts a line from the program, then passes it to everyone present. `at ` lines replace lastAt,
// `end ` marks the end and is not stored, and everything else joins the history.
void Room::OnLine(const std::string& text) {
    const Line line = std::make_shared<const std::string>(text);
    if (text.starts_with("at ")) {
        lastAt = line;
    } else if (text.starts_with("end ")) {
        ended = true;
        Log("room " + name + ": the program ended with " + text.substr(4));
    } else {
        history.push_back(line);
    }
    const auto all = sessions;  // a send may close a session
    for (const auto& session : all)
        session->Send(line);
    // Done after the line has been queued to everybody, so each client can read the `end` line
    // before its connection closes.
    if (ended)
        for (const auto& session : all)
            session->CloseAfterWrites();
}

// Runs when the pipe's read fails, which is how a room's end is noticed, expected or not. Sessions
// that were sent `end` close quietly; others are told why.
void Room::Finished() {
    beast::error_code ignored;
    pipe.close(ignored);
    emptyTimer.cancel();
    int status = 0;
    // Collects the child's exit status, so no zombie process is left behind.
    if (pid > 0) waitpid(pid, &status, 0);
    const auto all = sessions;
    for (const auto& session : all) {
        if (ended)
            session->CloseAfterWrites();
        else
            session->Refuse(
                "ended", server->stopping ? "the server is shutting down" : "the room has closed");
    }
    sessions.clear();
    Log("room " + name + ": closed");
    // Frees the name: a later hello for it makes a new room with a new process and recording. The
    // read handler's `self` keeps this object alive until the function returns.
    server->rooms.erase(name);
    server->StopIfDone();
}

void Room::SendKey(const std::string& line) {
    if (ended || !pipe.is_open()) return;
    toRoom.push_back(line + "\n");
    // A size of 1 means nothing was in flight, so writing must be started here; otherwise the
    // running chain reaches this line by itself. The front stays in the deque while it is written,
    // and push_back does not move it.
    if (toRoom.size() == 1) WriteNext();
}

void Room::WriteNext() {
    if (toRoom.empty()) return;
    asio::async_write(pipe, asio::buffer(toRoom.front()),
                      [self = shared_from_this()](beast::error_code error, std::size_t) {
                          if (error) return;
                          self->toRoom.pop_front();
                          self->WriteNext();
                      });
}

// Brings a session up to date and into the live stream: the welcome, the history, then the latest
// `at` line. With one thread, no new line from the program can slip in between, so a joiner
// neither misses one nor gets one twice.
void Room::Attach(const std::shared_ptr<Session>& session) {
    emptyTimer.cancel();
    // A second connection under one name replaces the first.
    for (const auto& other : std::set(sessions))
        if (other->name == session->name)
            other->Refuse("name", "a new connection under the name " + session->name);
    sessions.insert(session);
    session->room = shared_from_this();
    Hello granted;
    granted.room = name;
    granted.role = session->role;
    granted.seat = session->seat;
    session->Send(
        std::make_shared<const std::string>(WelcomeLine(granted, owner == session->name)));
    for (const Line& line : history)
        session->Send(line);
    if (lastAt) session->Send(lastAt);
    Log("room " + name + ": " + session->Who() + " joined as " +
        RoleWord(session->role, session->seat));
}

void Room::Detach(const std::shared_ptr<Session>& session) {
    // A session already taken out is ignored, so the log line and the timer happen once per
    // departure.
    if (sessions.erase(session) == 0) return;
    Log("room " + name + ": " + session->Who() + " left");
    if (!sessions.empty() || ended) return;
    emptyTimer.expires_after(server->options.emptyTimeout);
    emptyTimer.async_wait([self = shared_from_this()](beast::error_code error) {
        // The set must be looked at again. When a connection replaces the room's only one, Detach
        // starts this wait after Attach had cancelled it, and the newcomer is there when it runs
        // out.
        if (error || !self->sessions.empty() || self->pid <= 0) return;
        Log("room " + self->name + ": nobody left; ending it");
        kill(self->pid, SIGTERM);
    });
}

// The UTC time as year to second, which makes the names of one room's recordings sort by age. The
// text takes 15 characters and a terminator.
std::string UtcStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &utc);
    return text;
}

// Starts a room's process and registers the room; on failure returns null with the sentence for
// the client in `why`. It attaches nobody: Greet does that afterwards.
std::shared_ptr<Room> Server::MakeRoom(const Hello& hello, std::string& why) {
    if (rooms.size() >= kMaxRooms) {
        why = "the server holds " + std::to_string(kMaxRooms) + " rooms";
        return nullptr;
    }
    // The room's name is checked (letters, digits, _ and -), so the file stays in the folder.
    std::filesystem::path path;
    // Rooms of one name made within the same second get a number: for `duel`, the stamp alone,
    // then the stamp with `-2`, then `-3`.
    for (int n = 1;; ++n) {
        path = options.roomsDir /
               (hello.room + "-" + UtcStamp() + (n == 1 ? "" : "-" + std::to_string(n)) + ".rec");
        if (!std::filesystem::exists(path)) break;
    }
    int fds[2];
    // A socket pair carries both directions over one descriptor: keys out, recording lines in.
    // SOCK_CLOEXEC keeps the server's end out of programs that are executed later.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        why = "the server cannot make a room now";
        return nullptr;
    }
    // The server's copy of fds[1] must be closed after the spawn. While it stayed open, the
    // process's exit would give no end of file on fds[0], and Finished would not run.
    const pid_t pid = options.spawnRoom({hello.room, path, hello.bots}, fds[1]);
    ::close(fds[1]);
    if (pid <= 0) {
        ::close(fds[0]);
        why = "the server cannot make a room now";
        return nullptr;
    }
    auto made = std::make_shared<Room>(ioc, fds[0]);
    made->name = hello.room;
    made->pid = pid;
    made->owner = hello.name;
    for (const seats::BotSeat& bot : hello.bots)
        made->botSeats[static_cast<std::size_t>(bot.seat)] = true;
    rooms[hello.room] = made;
    Log("room " + hello.room + ": made by " + hello.name + ", recording " + path.string());
    // The pending read holds a pointer to the room, and each line starts the next read, so this
    // one call keeps the room listening until its pipe ends.
    made->Read();
    return made;
}

// Keeps one accept outstanding. A failed accept is passed over and the next one started; stopping
// ends the chain.
void Server::Accept() {
    acceptor.async_accept([this](beast::error_code error, tcp::socket socket) {
        if (stopping) return;
        if (!error) {
            auto session = std::make_shared<Session>(std::move(socket));
            sessions.insert(session);
            session->Start();
        }
        Accept();
    });
}

// Asks every room's process to end and lets the loop drain: each room goes through Finished, which
// tells its sessions. Connections in no room have nobody to tell them, so they are refused here.
void Server::Stop() {
    if (stopping) return;
    stopping = true;
    Log("stopping: ending every room");
    beast::error_code ignored;
    acceptor.close(ignored);
    for (const auto& [name, room] : rooms)
        if (room->pid > 0) kill(room->pid, SIGTERM);
    for (const auto& session : std::set(sessions))
        if (!session->room) session->Refuse("ended", "the server is shutting down");
    grace.expires_after(kShutdownGrace);
    grace.async_wait([this](beast::error_code error) {
        if (error) return;
        // Rooms still in the map have not closed their pipes in time. They are killed, and the
        // loop stops without waiting for Finished.
        for (const auto& [name, room] : rooms)
            if (room->pid > 0) kill(room->pid, SIGKILL);
        ioc.stop();
    });
    // With no rooms and no connections nothing later would make this check, and the server would
    // sit out the grace time.
    StopIfDone();
}

}  // namespace

bool ParseListen(std::string_view text, ServerOptions& options, std::string& error) {
    std::string_view host = text;
    std::string_view port;
    if (!text.empty() && text[0] == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos) {
            error = "--listen takes ADDR:PORT";
            return false;
        }
        host = text.substr(1, close - 1);
        if (close + 1 < text.size()) {
            if (text[close + 1] != ':') {
                error = "--listen takes ADDR:PORT";
                return false;
            }
            port = text.substr(close + 2);
        }
    } else if (const std::size_t colon = text.rfind(':'); colon != std::string_view::npos) {
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    boost::system::error_code bad;
    const std::string address = host.empty() ? "0.0.0.0" : std::string(host);
    asio::ip::make_address(address, bad);
    if (bad) {
        error = "--listen takes a numeric address, not " + address;
        return false;
    }
    options.address = address;
    // An unbracketed colon promises a port, so `ADDR:` is an error while plain `ADDR` keeps the
    // port already in `options`. text[0] is read only after a colon was found, so the text is not
    // empty there.
    if (!port.empty() || (text.find(':') != std::string_view::npos && text[0] != '[')) {
        char* end = nullptr;
        const std::string digits(port);
        const unsigned long number = std::strtoul(digits.c_str(), &end, 10);
        // strtoul accepts a sign and stops quietly at the first character that is no digit, so
        // both are checked by hand: `80x` and `+80` fail. 65535 passes and 65536 does not, which
        // makes the cast below exact.
        if (digits.empty() || *end != 0 || digits[0] == '-' || digits[0] == '+' || number > 65535) {
            error = "--listen takes a port from 0 to 65535";
            return false;
        }
        options.port = static_cast<std::uint16_t>(number);
    }
    return true;
}

std::filesystem::path DefaultRoomsDir() {
    // A relative XDG_STATE_HOME is ignored, as the XDG rules ask. With no usable HOME either, the
    // folder is relative to the working directory.
    if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && state[0] == '/')
        return std::filesystem::path(state) / "brimvolt" / "rooms";
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != 0)
        return std::filesystem::path(home) / ".local" / "state" / "brimvolt" / "rooms";
    return "rooms";
}

int Run(const ServerOptions& options) {
    // Writing to a peer that has closed would otherwise raise SIGPIPE and end the whole server;
    // ignored, it comes back as an error on that one write.
    std::signal(SIGPIPE, SIG_IGN);
    std::error_code made;
    std::filesystem::create_directories(options.roomsDir, made);
    // Judged by the result, not by the error code: a folder that was there already serves as well.
    if (!std::filesystem::is_directory(options.roomsDir)) {
        Log("cannot make the rooms folder " + options.roomsDir.string());
        return 1;
    }
    Server s;
    server = &s;
    s.options = options;
    beast::error_code error;
    const tcp::endpoint endpoint(asio::ip::make_address(options.address), options.port);
    s.acceptor.open(endpoint.protocol(), error);
    // Each step runs only if those before it succeeded, so `error` keeps the first failure for the
    // log.
    if (!error) s.acceptor.set_option(asio::socket_base::reuse_address(true), error);
    if (!error) s.acceptor.bind(endpoint, error);
    if (!error) s.acceptor.listen(asio::socket_base::max_listen_connections, error);
    if (error) {
        Log("cannot listen on " + options.address + ":" + std::to_string(options.port) + ": " +
            error.message());
        return 1;
    }
    // Asked of the socket, because port 0 lets the system choose; the log then shows the real
    // port.
    const tcp::endpoint bound = s.acceptor.local_endpoint();
    Log("listening on " + bound.address().to_string() + ":" + std::to_string(bound.port()) +
        ", rooms in " + options.roomsDir.string());
    s.signals.async_wait([&s](beast::error_code failed, int) {
        if (!failed) s.Stop();
    });
    s.Accept();
    // Blocks until StopIfDone or the grace timer stops the loop; until then the pending accept and
    // signal wait keep it busy.
    s.ioc.run();
    server = nullptr;
    Log("stopped");
    return 0;
}

}  // namespace net::server
