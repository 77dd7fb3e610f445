#include "net/client.h"

// Boost 1.74's asio uses std::exchange without including <utility> under C++20.
#include <utility>

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/devices/machine.h"
#include "recording/processor.h"

namespace net::client {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using SteadyClock = std::chrono::steady_clock;

constexpr auto kSilenceLimit = std::chrono::seconds(10);

double MsSinceEpoch(SteadyClock::time_point t) {
    return std::chrono::duration<double, std::milli>(t.time_since_epoch()).count();
}

SteadyClock::time_point FromMs(double ms) {
    return SteadyClock::time_point(std::chrono::duration_cast<SteadyClock::duration>(
        std::chrono::duration<double, std::milli>(ms)));
}

// What has come from the server, filled on the connection's thread, and the program's place in
// it, on the program's: `live` under `mutex`.
struct Stream {
    std::mutex mutex;
    std::condition_variable changed;
    live::Stream live;
};

// The connection, on its own thread.
struct Connection {
    asio::io_context ioc;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
    tcp::resolver resolver{ioc};
    websocket::stream<beast::tcp_stream> ws{ioc};
    beast::flat_buffer buffer;
    std::deque<std::string> outgoing;
    std::thread thread;
    std::FILE* record = nullptr;
    bool recordFailed = false;
    std::string recordPath;
    JoinOptions options;
};

Stream stream;
std::unique_ptr<Connection> link;
std::atomic<bool> interrupted{false};
constexpr auto kInterruptCheck = std::chrono::milliseconds(50);

void Stop(State state, const std::string& text) {
    {
        std::lock_guard lock(stream.mutex);
        if (stream.live.state == State::Connecting || stream.live.state == State::Live) {
            stream.live.state = state;
            stream.live.text = text;
        }
    }
    stream.changed.notify_all();
}

void WriteNext();

void Queue(std::string line) {
    link->outgoing.push_back(std::move(line));
    if (link->outgoing.size() == 1) WriteNext();
}

void WriteNext() {
    if (link->outgoing.empty()) return;
    link->ws.async_write(asio::buffer(link->outgoing.front()),
                         [](beast::error_code error, std::size_t) {
                             if (error) return;
                             link->outgoing.pop_front();
                             WriteNext();
                         });
}

void KeepRecordingLine(const std::string& line) {
    if (link->record == nullptr) return;
    if ((std::fputs(line.c_str(), link->record) < 0 || std::fputc('\n', link->record) < 0 ||
         std::fflush(link->record) != 0) &&
        !link->recordFailed) {
        link->recordFailed = true;
        std::fprintf(stderr, "brimvolt: cannot write the recording %s\n", link->recordPath.c_str());
    }
}

// One message; false when it cannot be taken (the connection then ends).
bool Take(const std::string& line) {
    std::unique_lock lock(stream.mutex);
    const live::Took took = live::Take(stream.live, line, MsSinceEpoch(SteadyClock::now()));
    lock.unlock();
    if (took.recordingLine) KeepRecordingLine(line);
    if (!took.reply.empty()) Queue(took.reply);
    stream.changed.notify_all();
    return took.readable;
}

void Read() {
    link->ws.async_read(link->buffer, [](beast::error_code error, std::size_t) {
        if (error) {
            Stop(State::Lost, error == websocket::error::closed ? "the server closed the connection"
                                                                : "the connection to the server "
                                                                  "broke (" +
                                                                      error.message() + ")");
            return;
        }
        const std::string line = beast::buffers_to_string(link->buffer.data());
        link->buffer.consume(link->buffer.size());
        if (!Take(line)) {
            Stop(State::Lost, "the server sent a message this client cannot read");
            beast::get_lowest_layer(link->ws).close();
            return;
        }
        State state;
        {
            std::lock_guard lock(stream.mutex);
            state = stream.live.state;
        }
        if (state == State::Live) Read();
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
    link->resolver.async_resolve(
        link->options.address.host, std::to_string(link->options.address.port),
        [where](beast::error_code error, tcp::resolver::results_type results) {
            if (error) return Stop(State::Lost, "cannot find " + where + ": " + error.message());
            beast::get_lowest_layer(link->ws).expires_after(link->options.timeout);
            beast::get_lowest_layer(link->ws).async_connect(
                results, [where](beast::error_code failed, const tcp::endpoint&) {
                    if (failed)
                        return Stop(State::Lost, "cannot reach " + where + ": " + failed.message());
                    beast::get_lowest_layer(link->ws).socket().set_option(tcp::no_delay(true));
                    link->ws.async_handshake(where, RoomPath(), [](beast::error_code refused) {
                        if (refused)
                            return Stop(State::Lost,
                                        "the server did not answer as a room server (" +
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
                        Hello hello;
                        hello.build = std::string(BuildId());
                        hello.room = link->options.address.room;
                        hello.name = link->options.name;
                        hello.role = link->options.role;
                        hello.seat = link->options.seat;
                        hello.bots = link->options.bots;
                        Queue(HelloLine(hello));
                        Read();
                    });
                });
        });
}

[[noreturn]] void Stopped(bool restart) {
    throw StreamStopped{restart};
}

void EnterDue(const key_entry::Moment& now) {
    recording::ApplyPinnedProcessorClass();
    std::vector<key_entry::Entry> due;
    {
        std::unique_lock lock(stream.mutex);
        while (!stream.changed.wait_for(lock, kInterruptCheck, [&] {
            return live::Covers(stream.live, now) || stream.live.state != State::Live ||
                   interrupted.load();
        })) {
        }
        if (!live::Covers(stream.live, now)) Stopped(false);
        if (const auto mine = live::Disagreement(stream.live, now.call, pc::machine.video)) {
            lock.unlock();
            asio::post(link->ioc, [line = live::MismatchLine(now.call, *mine)] { Queue(line); });
            Stopped(true);
        }
        live::TakeDue(stream.live, now, due);
    }
    for (const key_entry::Entry& entry : due)
        key_entry::Enter(entry);
}

std::optional<std::uint64_t> NextClockInCall(std::uint64_t call) {
    std::lock_guard lock(stream.mutex);
    return live::NextClockInCall(stream.live, call);
}

}  // namespace

bool Join(const JoinOptions& options, std::string& error, bool* refused) {
    if (refused != nullptr) *refused = false;
    {
        std::lock_guard lock(stream.mutex);
        if (link) {
            error = "already joined";
            return false;
        }
    }
    link = std::make_unique<Connection>();
    link->options = options;
    if (!options.recordPath.empty()) {
        link->recordPath = options.recordPath;
        link->record = std::fopen(options.recordPath.c_str(), "w");
        if (link->record == nullptr) {
            error = "cannot write the recording " + options.recordPath;
            link.reset();
            return false;
        }
    }
    link->work.emplace(link->ioc.get_executor());
    asio::post(link->ioc, Connect);
    link->thread = std::thread([] { link->ioc.run(); });
    std::unique_lock lock(stream.mutex);
    live::Stream& live = stream.live;
    const bool answered = stream.changed.wait_for(
        lock, options.timeout, [&] { return live.welcomed || live.state != State::Connecting; });
    if (live.welcomed) return true;
    if (!answered) {
        live.state = State::Lost;
        live.text =
            "no answer from " + options.address.host + ":" + std::to_string(options.address.port);
    }
    error = live.state == State::Refused ? "the server refused: " + live.text : live.text;
    if (refused != nullptr) *refused = live.state == State::Refused;
    lock.unlock();
    Close(std::chrono::milliseconds(0));
    return false;
}

bool WaitForHeader(recording::Header& header, std::string& error) {
    std::unique_lock lock(stream.mutex);
    live::Stream& live = stream.live;
    stream.changed.wait(lock, [&] {
        return live.headerDone || (live.state != State::Live && live.state != State::Ended);
    });
    if (!live.headerDone && live.state == State::Ended) live::FinishHeader(live);
    if (!live.headerDone) {
        error =
            live.text.empty() ? "the stream ended before the room's recording began" : live.text;
        return false;
    }
    header = live.header;
    return true;
}

void InstallSource() {
    {
        std::lock_guard lock(stream.mutex);
        live::Rewind(stream.live);
        recording::PinProcessorClass(stream.live.header.cpuClass);
    }
    key_entry::SetSource({.enterDue = &EnterDue, .nextClockInCall = &NextClockInCall});
}

void SendKey(const key_entry::Entry& entry) {
    if (!link) return;
    {
        std::lock_guard lock(stream.mutex);
        if (stream.live.state != State::Live || stream.live.role == Role::Watch) return;
    }
    asio::post(link->ioc, [line = KeyLine(entry)] { Queue(line); });
}

BlockStep WaitInBlock(std::uint64_t call, std::uint64_t clockMs,
                      std::chrono::milliseconds timeout) {
    std::unique_lock lock(stream.mutex);
    const live::Stream& live = stream.live;
    live::BlockStep step;
    stream.changed.wait_for(lock, timeout, [&] {
        step = live::InBlock(live, call, clockMs);
        return step.kind != live::BlockStep::Kind::None || live.state != State::Live;
    });
    if (step.kind == live::BlockStep::Kind::Entry) return {BlockStep::Kind::Entry, step.clockMs};
    // The server passed this block with no entry for it: this program is not the server's.
    if (step.kind == live::BlockStep::Kind::Apart) Stopped(true);
    if (live.state != State::Live) Stopped(false);
    return {BlockStep::Kind::Clock, std::max(clockMs, live.covered.clockMs)};
}

bool FastForwarding(std::uint64_t clockMs) {
    std::lock_guard lock(stream.mutex);
    return live::FastForwarding(stream.live, clockMs);
}

SteadyClock::time_point PlayoutDeadline(std::uint64_t clockMs, std::uint32_t ms,
                                        SteadyClock::time_point previous) {
    std::lock_guard lock(stream.mutex);
    return FromMs(live::PlayoutDeadline(stream.live, clockMs, ms, MsSinceEpoch(previous)));
}

void Interrupt() {
    interrupted.store(true);
}

std::string StateText() {
    std::lock_guard lock(stream.mutex);
    return stream.live.text;
}

Role GrantedRole() {
    std::lock_guard lock(stream.mutex);
    return stream.live.role;
}

bool Close(std::chrono::milliseconds timeout) {
    if (!link) return true;
    {
        std::unique_lock lock(stream.mutex);
        stream.changed.wait_for(lock, timeout, [] { return stream.live.state != State::Live; });
    }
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
    bool ok = !link->recordFailed;
    if (link->record != nullptr && std::fclose(link->record) != 0) ok = false;
    link.reset();
    return ok;
}

}  // namespace net::client
