#include "net/client.h"

#include <unistd.h>

// Boost 1.74's asio uses std::exchange without including <utility> under C++20.
#include <utility>

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace net::client {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using SteadyClock = std::chrono::steady_clock;

constexpr auto kSilenceLimit = std::chrono::seconds(10);
constexpr auto kInterruptCheck = std::chrono::milliseconds(50);
constexpr const char* kRestartsVariable = "BRIM_JOIN_RESTARTS";
// A client that lost its stream starts again with these: until when (ms since the epoch) its Join
// tries again, and how many times it has.
constexpr const char* kReconnectUntilVariable = "BRIM_JOIN_RECONNECT_UNTIL";
constexpr const char* kReconnectsVariable = "BRIM_JOIN_RECONNECTS";
constexpr const char* kReconnectSecondsVariable = "BRIMVOLT_RECONNECT_SECONDS";
constexpr long long kDefaultReconnectSeconds = 30;
constexpr auto kFirstBackoff = std::chrono::milliseconds(250);
constexpr auto kLongestBackoff = std::chrono::milliseconds(4000);

long long EpochMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

long long VariableNumber(const char* name, long long otherwise) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text < '0' || *text > '9') return otherwise;
    return std::strtoll(text, nullptr, 10);
}

// The live functions take times as plain milliseconds; this and FromMs convert at the border. The
// values count from the steady clock's epoch, so they mean nothing to another machine.
double MsSinceEpoch(SteadyClock::time_point t) {
    return std::chrono::duration<double, std::milli>(t.time_since_epoch()).count();
}

SteadyClock::time_point FromMs(double ms) {
    return SteadyClock::time_point(std::chrono::duration_cast<SteadyClock::duration>(
        std::chrono::duration<double, std::milli>(ms)));
}

// What came from the server, handed from the connection's thread to the program's, which alone
// gives it to the room's client: each message with when it came, then, once, the connection's end.
struct Arrived {
    std::string line;
    double ms = 0;
    bool lost = false;  // the connection ended; `line` says why
};

struct Inbox {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Arrived> arrived;
    std::vector<key_entry::Entry> pressed;  // running ahead: keys pressed here, for the program's
};

// The connection, on its own thread.
struct Connection {
    asio::io_context ioc;
    // Keeps ioc.run() from returning whenever no handler happens to be pending; Close lets go of
    // it.
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
    tcp::resolver resolver{ioc};
    websocket::stream<beast::tcp_stream> ws{ioc};
    beast::flat_buffer buffer;
    // The front line is the one being written. It must stay in place until its write completes,
    // because the write refers to its memory; adding at the back of a deque does not move it.
    std::deque<std::string> outgoing;
    std::thread thread;
    std::FILE* record = nullptr;
    bool recordFailed = false;
    std::string recordPath;
    JoinOptions options;
};

Inbox inbox;
std::unique_ptr<Connection> link;
std::atomic<bool> interrupted{false};
std::atomic<bool> keysGo{false};     // whether keys pressed here go to the server
std::atomic<bool> aheadKeys{false};  // whether they go through the program's thread first
std::atomic<bool> linesGo{false};    // whether the lobby's lines go (a spectator's too)

// The connection's thread: what came, for the program's.
void Arrive(Arrived arrived) {
    {
        std::lock_guard lock(inbox.mutex);
        inbox.arrived.push_back(std::move(arrived));
    }
    inbox.changed.notify_all();
}

void WriteNext();

// Runs on the connection's thread only, which is why `outgoing` needs no lock; other threads get
// here through asio::post.
void Queue(std::string line) {
    link->outgoing.push_back(std::move(line));
    // A size of one means that no write was under way. Otherwise the running write's handler goes
    // on to this line, as a WebSocket stream allows just one write at a time.
    if (link->outgoing.size() == 1) WriteNext();
}

void WriteNext() {
    if (link->outgoing.empty()) return;
    link->ws.async_write(asio::buffer(link->outgoing.front()),
                         [](beast::error_code error, std::size_t) {
                             // The failed line stays at the front, so the queue is never down to
                             // one again and no later Queue starts a write.
                             if (error) return;
                             link->outgoing.pop_front();
                             WriteNext();
                         });
}

// Any thread: a line for the server.
void Send(const std::string& line) {
    if (link) asio::post(link->ioc, [line] { Queue(line); });
}

void CloseSocket() {
    if (link)
        asio::post(link->ioc, [] {
            beast::error_code ignored;
            beast::get_lowest_layer(link->ws).socket().shutdown(tcp::socket::shutdown_both,
                                                                ignored);
            beast::get_lowest_layer(link->ws).close();
        });
}

// The recording file is made with the stream's first line: a join that fails (one tried again
// while the server is away) leaves the recording of the run before it as it was.
void KeepRecordingLine(const std::string& line) {
    if (link->record == nullptr && !link->recordPath.empty() && !link->recordFailed) {
        link->record = std::fopen(link->recordPath.c_str(), "w");
        if (link->record == nullptr) {
            link->recordFailed = true;
            std::fprintf(stderr, "brimvolt: cannot write the recording %s\n",
                         link->recordPath.c_str());
        }
    }
    if (link->record == nullptr) return;
    if ((std::fputs(line.c_str(), link->record) < 0 || std::fputc('\n', link->record) < 0 ||
         std::fflush(link->record) != 0) &&
        !link->recordFailed) {
        link->recordFailed = true;
        std::fprintf(stderr, "brimvolt: cannot write the recording %s\n", link->recordPath.c_str());
    }
}

void Read() {
    link->ws.async_read(link->buffer, [](beast::error_code error, std::size_t) {
        if (error) {
            Arrive({.line = error == websocket::error::closed
                                ? "the server closed the connection"
                                : "the connection to the server broke (" + error.message() + ")",
                    .lost = true});
            return;
        }
        Arrive({.line = beast::buffers_to_string(link->buffer.data()),
                .ms = MsSinceEpoch(SteadyClock::now())});
        link->buffer.consume(link->buffer.size());
        Read();
    });
}

// The WebSocket opens on the room's path, so that a proxy in front of several servers can send
// every client of a room to the same one.
std::string RoomPath() {
    return "/" + link->options.address.room;
}

void Connect() {
    const std::string where =
        link->options.address.host + ":" + std::to_string(link->options.address.port);
    auto lost = [](const std::string& text) { Arrive({.line = text, .lost = true}); };
    link->resolver.async_resolve(
        link->options.address.host, std::to_string(link->options.address.port),
        [where, lost](beast::error_code error, const tcp::resolver::results_type& results) {
            if (error) return lost("cannot find " + where + ": " + error.message());
            beast::get_lowest_layer(link->ws).expires_after(link->options.timeout);
            beast::get_lowest_layer(link->ws).async_connect(
                results, [where, lost](beast::error_code failed, const tcp::endpoint&) {
                    if (failed) return lost("cannot reach " + where + ": " + failed.message());
                    beast::get_lowest_layer(link->ws).socket().set_option(tcp::no_delay(true));
                    link->ws.async_handshake(where, RoomPath(), [lost](beast::error_code refused) {
                        if (refused)
                            return lost("the server did not answer as a room server (" +
                                        refused.message() + ")");
                        beast::get_lowest_layer(link->ws).expires_never();
                        // A server that says nothing for this long is gone (a room streams
                        // many lines a second); WebSocket pings keep a quiet link known.
                        websocket::stream_base::timeout limits{};
                        limits.handshake_timeout = std::chrono::seconds(10);
                        limits.idle_timeout = kSilenceLimit;
                        limits.keep_alive_pings = true;
                        link->ws.set_option(limits);
                        link->ws.read_message_max(kMaxServerMessage);
                        link->ws.text(true);
                        Queue(room_client::HelloLine(link->options));
                        Read();
                    });
                });
        });
}

// The room's client belongs to the program's thread; the window's main thread closes the
// connection while that thread may still run, so each use of the client holds this.
std::mutex clientSide;

std::vector<Arrived> taken;  // under `clientSide`: what Deliver took, kept for its capacity
std::vector<key_entry::Entry> pressedTaken;

// Under `clientSide`: gives the room's client what came.
void Deliver() {
    taken.clear();
    pressedTaken.clear();
    {
        std::lock_guard lock(inbox.mutex);
        taken.swap(inbox.arrived);
        pressedTaken.swap(inbox.pressed);
    }
    if (!link) return;  // closed: what came no longer counts
    for (const key_entry::Entry& entry : pressedTaken)
        room_client::PressHere(entry);
    for (const Arrived& arrived : taken) {
        if (arrived.lost)
            room_client::Lost(arrived.line);
        else
            room_client::Take(arrived.line, arrived.ms);
    }
    if (link->options.lobby != nullptr)
        for (const std::string& line : room_client::NewLobbyLines())
            link->options.lobby(line);
    const bool isLive = room_client::Stream().state == live::State::Live;
    keysGo.store(isLive && room_client::GrantedRole() != Role::Watch);
    linesGo.store(isLive);
}

// `use` of the room's client, once it has what came.
template <typename Use>
auto WithClient(Use use) {
    std::lock_guard lock(clientSide);
    Deliver();
    return use();
}

// Waits until `done` (which uses the room's client), or `timeout` passed, or a signal came;
// whether `done`.
template <typename Done>
bool WaitUntil(Done done, std::chrono::milliseconds timeout) {
    const auto until = SteadyClock::now() + timeout;
    for (;;) {
        if (WithClient(done)) return true;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - SteadyClock::now());
        if (left.count() <= 0 || interrupted.load()) return false;
        std::unique_lock lock(inbox.mutex);
        inbox.changed.wait_for(lock, std::min(left, kInterruptCheck), [] {
            return !inbox.arrived.empty() || !inbox.pressed.empty() || interrupted.load();
        });
    }
}

constexpr auto kForever = std::chrono::hours(24 * 365);

[[noreturn]] void Stopped(bool restart) {
    // Leaves the program's thread by exception, out through the key_entry hook, and unwinding
    // releases a lock still held. `restart` is true when this program and the server have parted,
    // false when the stream stopped or was interrupted.
    throw StreamStopped{restart};
}

void ThrowIfStopped(room_client::Stop stop) {
    switch (stop) {
        case room_client::Stop::None:
            return;
        case room_client::Stop::Ended:
            Stopped(false);
        case room_client::Stop::Apart:
            Stopped(true);
        case room_client::Stop::Behind:
            throw StreamStopped{.restart = true, .counted = false};
    }
}

// The key entry's source: waits until the stream covers the call, then enters its entries.
void EnterDue(const key_entry::Moment& now) {
    WaitUntil([&] { return room_client::Passes(now); }, kForever);
    ThrowIfStopped(WithClient([&] {
        room_client::EnterDue(now);
        return room_client::Stopped();
    }));
}

}  // namespace

std::string DefaultName(Role role, int seat) {
    const char* user = std::getenv("USER");
    return room_client::DefaultName(user != nullptr ? user : "", role, seat,
                                    static_cast<std::uint32_t>(::getpid()));
}

bool JoinOnce(const JoinOptions& options, std::string& error, bool* refused) {
    if (refused != nullptr) *refused = false;
    if (link) {
        error = "already joined";
        return false;
    }
    link = std::make_unique<Connection>();
    link->options = options;
    if (!options.recordPath.empty()) {
        link->recordPath = options.recordPath;
        std::FILE* writable = std::fopen(options.recordPath.c_str(), "a");
        if (writable == nullptr) {
            error = "cannot write the recording " + options.recordPath;
            link.reset();
            return false;
        }
        std::fclose(writable);
    }
    WithClient([] {
        room_client::Begin({.send = &Send, .close = &CloseSocket, .keep = &KeepRecordingLine});
    });
    link->work.emplace(link->ioc.get_executor());
    asio::post(link->ioc, Connect);
    link->thread = std::thread([] { link->ioc.run(); });
    const live::Stream& stream = room_client::Stream();
    const bool answered =
        WaitUntil([&] { return stream.welcomed || !room_client::Waiting(); }, options.timeout);
    {
        std::lock_guard lock(clientSide);
        if (stream.welcomed) return true;
        if (!answered)
            room_client::Lost("no answer from " + options.address.host + ":" +
                              std::to_string(options.address.port));
        error = stream.state == live::State::Refused ? RefusalSentence(stream.text) : stream.text;
        if (refused != nullptr) *refused = stream.state == live::State::Refused;
    }
    Close(std::chrono::milliseconds(0));
    return false;
}

Welcome Welcomed() {
    return WithClient([] {
        const live::Stream& stream = room_client::Stream();
        return Welcome{stream.role, stream.seat, stream.owner, stream.token};
    });
}

bool WaitForHeader(recording::Header& header, std::string& error) {
    WaitUntil(&room_client::Answered, kForever);
    return WithClient([&] {
        bool refused = false;
        return room_client::Header(header, error, refused);
    });
}

void InstallSource(bool runAhead) {
    WithClient([&] { room_client::InstallSource(&EnterDue, runAhead); });
    aheadKeys.store(runAhead);
    key_entry::SetPressOutlet(&SendKey);
}

void SendKey(const key_entry::Entry& entry) {
    if (!keysGo.load()) return;
    if (!aheadKeys.load()) return Send(KeyLine(entry));
    // Running ahead, the program's thread decides: the key may enter there first.
    {
        std::lock_guard lock(inbox.mutex);
        inbox.pressed.push_back(entry);
    }
    inbox.changed.notify_all();
}

std::optional<key_entry::Moment> AtTick(std::uint64_t tick, std::uint64_t tooOld) {
    return WithClient([&] { return room_client::AtTick(tick, tooOld); });
}

void AfterLoad(const key_entry::Place& place) {
    WithClient([&] { room_client::AfterLoad(place); });
}

std::optional<key_entry::Moment> NewsOfMatch(const key_entry::Moment& next) {
    room_client::MatchEnd end;
    WaitUntil(
        [&] {
            end = room_client::EndOfMatch(next);
            return end.kind != room_client::MatchEnd::Kind::Wait;
        },
        kForever);
    if (end.kind == room_client::MatchEnd::Kind::News) return end.at;
    return std::nullopt;
}

void StartOverInPlace() {
    WithClient([] { room_client::StartOverInPlace(); });
}

bool Ahead() {
    return WithClient([] { return room_client::Ahead(); });
}

run_ahead::Figures AheadFigures() {
    return WithClient([] { return room_client::AheadFigures(); });
}

void SendStampedKey(const key_entry::Entry& entry, const KeyStamp& stamp) {
    if (keysGo.load()) Send(KeyLine(entry, stamp));
}

bool SendLine(const std::string& line) {
    if (!linesGo.load()) return false;
    Send(line);
    return true;
}

BlockStep WaitInBlock(std::uint64_t call, std::uint64_t clockMs,
                      std::chrono::milliseconds timeout) {
    using Kind = room_client::BlockStep::Kind;
    room_client::BlockStep step;
    WaitUntil(
        [&] {
            step = room_client::InBlock(call, clockMs);
            return step.kind != Kind::None;
        },
        timeout);
    if (step.kind == Kind::None)
        step = WithClient([&] { return room_client::InBlock(call, clockMs, true); });
    if (step.kind == Kind::Stop) ThrowIfStopped(WithClient(&room_client::Stopped));
    return {step.clockMs};
}

bool FastForwarding(std::uint64_t clockMs) {
    return WithClient(
        [&] { return room_client::Catching(clockMs) || room_client::FastForwarding(clockMs); });
}

SteadyClock::time_point PlayoutDeadline(std::uint64_t clockMs, std::uint32_t ms,
                                        SteadyClock::time_point previous) {
    return FromMs(WithClient([&] {
        room_client::KeepTime(MsSinceEpoch(SteadyClock::now()));
        return room_client::PlayoutDeadline(clockMs, ms, MsSinceEpoch(previous));
    }));
}

void Interrupt() {
    interrupted.store(true);
}

std::string StateText() {
    return WithClient([] { return room_client::Stream().text; });
}

bool Refused() {
    return WithClient([] { return room_client::Stream().refused; });
}

Role GrantedRole() {
    return WithClient(&room_client::GrantedRole);
}

bool Join(const JoinOptions& options, std::string& error, bool* refused) {
    // A client starting again after its stream was lost tries until its time is up, waiting
    // longer each time, so that a server that is starting again is not flooded.
    const long long until = VariableNumber(kReconnectUntilVariable, 0);
    auto backoff = kFirstBackoff;
    for (;;) {
        bool wasRefused = false;
        if (JoinOnce(options, error, &wasRefused)) {
            ::unsetenv(kReconnectUntilVariable);
            return true;
        }
        if (refused != nullptr) *refused = wasRefused;
        if (wasRefused || until == 0) return false;
        const long long left = until - EpochMs();
        if (left <= 0 || interrupted.load()) return false;
        const auto pause =
            std::min<std::chrono::milliseconds>(backoff, std::chrono::milliseconds(left));
        for (auto waited = std::chrono::milliseconds(0); waited < pause && !interrupted.load();
             waited += kInterruptCheck)
            std::this_thread::sleep_for(std::min(kInterruptCheck, pause - waited));
        backoff = std::min(backoff * 2, kLongestBackoff);
    }
}

bool MayReconnect() {
    const bool mendable = WithClient([] {
        const live::Stream& stream = room_client::Stream();
        return stream.state == live::State::Lost &&
               (!stream.refused || stream.text.starts_with("restart "));
    });
    const long long seconds = VariableNumber(kReconnectSecondsVariable, kDefaultReconnectSeconds);
    const long long times = VariableNumber(kReconnectsVariable, 0);
    if (!mendable || seconds <= 0 || times >= kMostReconnects) return false;
    ::setenv(kReconnectsVariable, std::to_string(times + 1).c_str(), 1);
    ::setenv(kReconnectUntilVariable, std::to_string(EpochMs() + seconds * 1000).c_str(), 1);
    return true;
}

bool MayStartAgain() {
    const char* before = std::getenv(kRestartsVariable);
    const int restarts = before != nullptr ? std::atoi(before) : 0;
    if (restarts >= room_client::kMostRestarts) return false;
    ::setenv(kRestartsVariable, std::to_string(restarts + 1).c_str(), 1);
    return true;
}

bool Close(std::chrono::milliseconds timeout) {
    if (!link) return true;
    WaitUntil([] { return room_client::Stream().state != live::State::Live; }, timeout);
    keysGo.store(false);
    linesGo.store(false);
    std::lock_guard lock(clientSide);
    Deliver();  // what came so far, into the recording
    asio::post(link->ioc, [] {
        beast::error_code ignored;
        beast::get_lowest_layer(link->ws).socket().shutdown(tcp::socket::shutdown_both, ignored);
        beast::get_lowest_layer(link->ws).close();
        link->resolver.cancel();
        link->work.reset();
        // Whatever is still pending (the link's keep-alive timer) ends with the connection.
        link->ioc.stop();
    });
    link->thread.join();
    {
        std::lock_guard cleared(inbox.mutex);
        inbox.arrived.clear();
    }
    bool ok = !link->recordFailed;
    if (link->record != nullptr && std::fclose(link->record) != 0) ok = false;
    link.reset();
    return ok;
}

}  // namespace net::client
