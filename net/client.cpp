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
#include <map>
#include <mutex>
#include <thread>

#include "platform/devices/machine.h"
#include "recording/processor.h"
#include "recording/reader.h"

namespace net::client {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using SteadyClock = std::chrono::steady_clock;

// Pacing: how far behind the edge a program fast-forwards, how much of the stream's recent past
// the jitter buffer measures, and its margin.
constexpr std::uint64_t kFastForwardMs = 1000;
constexpr double kJitterWindowMs = 5000;
constexpr double kJitterMarginMs = 2;
constexpr double kMaxJitterMs = 1000;
constexpr auto kSilenceLimit = std::chrono::seconds(10);

double MsSinceEpoch(SteadyClock::time_point t) {
    return std::chrono::duration<double, std::milli>(t.time_since_epoch()).count();
}

// What has come from the server: filled on the connection's thread, read on the program's.
struct Stream {
    std::mutex mutex;
    std::condition_variable changed;
    State state = State::Connecting;
    bool welcomed = false;
    std::string text;  // why it refused or went away
    int endCode = 0;
    Role role = Role::Player;
    int seat = 0;
    std::string headerText;
    bool headerDone = false;
    recording::Header header;
    std::vector<recording::RecordedEntry> entries;
    key_entry::Moment covered;
    bool anyCovered = false;
    std::map<std::uint64_t, std::uint64_t> hashes;
    std::deque<std::pair<double, double>> arrivals;  // (local ms, local ms - clock) of each `at`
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

// The program's side: which entry comes next, the last call whose hash was checked.
struct Cursor {
    std::size_t next = 0;
    std::uint64_t checkedCall = ~std::uint64_t{0};
};
Cursor cursor;

void Stop(State state, const std::string& text) {
    {
        std::lock_guard lock(stream.mutex);
        if (stream.state == State::Connecting || stream.state == State::Live) {
            stream.state = state;
            stream.text = text;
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

// The header is whole once anything but a header line comes. Under the stream's lock.
bool FinishHeader() {
    if (stream.headerDone) return true;
    recording::Recording read;
    std::string rest;
    recording::ReadError error;
    if (!recording::Read(stream.headerText, read, rest, error) || !read.isRecording) return false;
    stream.header = read.header;
    stream.headerDone = true;
    return true;
}

// One message; false when it cannot be taken (the connection then ends).
bool Take(const std::string& line) {
    const std::optional<ServerMessage> m = ParseServerMessage(line);
    if (!m) return false;
    std::unique_lock lock(stream.mutex);
    switch (m->kind) {
        case ServerMessage::Kind::Welcome:
            if (stream.welcomed) return false;
            stream.welcomed = true;
            stream.state = State::Live;
            stream.role = m->role;
            stream.seat = m->seat;
            break;
        case ServerMessage::Kind::Refused:
            stream.state = stream.welcomed ? State::Lost : State::Refused;
            stream.text = m->text;
            break;
        case ServerMessage::Kind::Recording:
            if (!stream.welcomed) return false;
            KeepRecordingLine(line);
            if (!line.starts_with("enter ")) {
                if (stream.headerDone) return line[0] == '#';
                stream.headerText += line + "\n";
                break;
            }
            {
                if (!FinishHeader()) return false;
                recording::Recording read;
                std::string rest;
                recording::ReadError error;
                if (!recording::Read("recording 2\n" + line, read, rest, error) ||
                    read.entries.size() != 1)
                    return false;
                const recording::RecordedEntry& entry = read.entries[0];
                if (!stream.entries.empty()) {
                    const key_entry::Moment& last = stream.entries.back().moment;
                    if (entry.moment.call < last.call || entry.moment.clockMs < last.clockMs)
                        return false;
                }
                stream.entries.push_back(entry);
            }
            break;
        case ServerMessage::Kind::At: {
            if (!stream.welcomed || !FinishHeader()) return false;
            if (stream.anyCovered && (m->moment.call < stream.covered.call ||
                                      m->moment.clockMs < stream.covered.clockMs))
                return false;
            stream.covered = m->moment;
            stream.anyCovered = true;
            const double now = MsSinceEpoch(SteadyClock::now());
            stream.arrivals.emplace_back(now, now - static_cast<double>(m->moment.clockMs));
            while (
                stream.arrivals.size() > 1024 ||
                (!stream.arrivals.empty() && stream.arrivals.front().first < now - kJitterWindowMs))
                stream.arrivals.pop_front();
            break;
        }
        case ServerMessage::Kind::Hash:
            if (!stream.welcomed || !FinishHeader()) return false;
            stream.hashes[m->moment.call] = m->hash;
            break;
        case ServerMessage::Kind::End:
            if (!stream.welcomed || !FinishHeader()) return false;
            stream.state = State::Ended;
            stream.endCode = m->code;
            break;
        case ServerMessage::Kind::Ping:
            lock.unlock();
            Queue("pong " + m->text);
            return true;
        case ServerMessage::Kind::Pong:
            return true;
    }
    lock.unlock();
    stream.changed.notify_all();
    return true;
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
            state = stream.state;
        }
        if (state == State::Live) Read();
    });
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
                    link->ws.async_handshake(where, "/", [](beast::error_code refused) {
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

bool Covers(const key_entry::Moment& now) {
    return stream.anyCovered &&
           (stream.covered.call > now.call ||
            (stream.covered.call == now.call && stream.covered.clockMs >= now.clockMs));
}

bool Due(const key_entry::Moment& at, const key_entry::Moment& now) {
    return at.call < now.call || (at.call == now.call && at.clockMs <= now.clockMs);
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
            return Covers(now) || stream.state != State::Live || interrupted.load();
        })) {
        }
        if (!Covers(now)) Stopped(false);
        if (cursor.checkedCall != now.call) {
            cursor.checkedCall = now.call;
            const auto hash = stream.hashes.find(now.call);
            if (hash != stream.hashes.end() && hash->second != HashVideo(pc::machine.video)) {
                lock.unlock();
                const std::uint64_t mine = HashVideo(pc::machine.video);
                char text[17];
                std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(mine));
                const std::string line = "mismatch " + std::to_string(now.call) + " " + text;
                asio::post(link->ioc, [line] { Queue(line); });
                Stopped(true);
            }
        }
        while (cursor.next < stream.entries.size() && Due(stream.entries[cursor.next].moment, now))
            due.push_back(stream.entries[cursor.next++].entry);
    }
    for (const key_entry::Entry& entry : due)
        key_entry::Enter(entry);
}

std::optional<std::uint64_t> NextClockInCall(std::uint64_t call) {
    std::lock_guard lock(stream.mutex);
    if (cursor.next >= stream.entries.size() || stream.entries[cursor.next].moment.call > call)
        return std::nullopt;
    return stream.entries[cursor.next].moment.clockMs;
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
    const bool answered = stream.changed.wait_for(
        lock, options.timeout, [] { return stream.welcomed || stream.state != State::Connecting; });
    if (stream.welcomed) return true;
    if (!answered) {
        stream.state = State::Lost;
        stream.text =
            "no answer from " + options.address.host + ":" + std::to_string(options.address.port);
    }
    error = stream.state == State::Refused ? "the server refused: " + stream.text : stream.text;
    if (refused != nullptr) *refused = stream.state == State::Refused;
    lock.unlock();
    Close(std::chrono::milliseconds(0));
    return false;
}

bool WaitForHeader(recording::Header& header, std::string& error) {
    std::unique_lock lock(stream.mutex);
    stream.changed.wait(lock, [] {
        return stream.headerDone || (stream.state != State::Live && stream.state != State::Ended);
    });
    if (!stream.headerDone && stream.state == State::Ended) FinishHeader();
    if (!stream.headerDone) {
        error = stream.text.empty() ? "the stream ended before the room's recording began"
                                    : stream.text;
        return false;
    }
    header = stream.header;
    return true;
}

void InstallSource() {
    cursor = {};
    {
        std::lock_guard lock(stream.mutex);
        recording::PinProcessorClass(stream.header.cpuClass);
    }
    key_entry::SetSource({.enterDue = &EnterDue, .nextClockInCall = &NextClockInCall});
}

void SendKey(const key_entry::Entry& entry) {
    if (!link) return;
    {
        std::lock_guard lock(stream.mutex);
        if (stream.state != State::Live || stream.role == Role::Watch) return;
    }
    asio::post(link->ioc, [line = KeyLine(entry)] { Queue(line); });
}

BlockStep WaitInBlock(std::uint64_t call, std::uint64_t clockMs,
                      std::chrono::milliseconds timeout) {
    std::unique_lock lock(stream.mutex);
    auto entryInCall = [call] {
        return cursor.next < stream.entries.size() &&
               stream.entries[cursor.next].moment.call <= call;
    };
    auto moved = [call, clockMs] {
        return stream.anyCovered &&
               (stream.covered.call > call || stream.covered.clockMs > clockMs);
    };
    stream.changed.wait_for(
        lock, timeout, [&] { return entryInCall() || moved() || stream.state != State::Live; });
    if (entryInCall()) return {BlockStep::Kind::Entry, stream.entries[cursor.next].moment.clockMs};
    // The server passed this block with no entry for it: this program is not the server's.
    if (stream.anyCovered && stream.covered.call > call) Stopped(true);
    if (stream.state != State::Live) Stopped(false);
    return {BlockStep::Kind::Clock, std::max(clockMs, stream.covered.clockMs)};
}

bool FastForwarding(std::uint64_t clockMs) {
    std::lock_guard lock(stream.mutex);
    return stream.anyCovered && stream.covered.clockMs > clockMs + kFastForwardMs;
}

SteadyClock::time_point PlayoutDeadline(std::uint64_t clockMs, std::uint32_t ms,
                                        SteadyClock::time_point previous) {
    const SteadyClock::time_point earliest = previous + std::chrono::milliseconds(ms) / 2;
    std::vector<double> offsets;
    {
        std::lock_guard lock(stream.mutex);
        for (const auto& arrival : stream.arrivals)
            offsets.push_back(arrival.second);
    }
    if (offsets.empty()) return previous + std::chrono::milliseconds(ms);
    // The earliest arrivals are the stream without delay; the rest came late by the difference.
    const double floor = *std::min_element(offsets.begin(), offsets.end());
    for (double& offset : offsets)
        offset -= floor;
    const std::size_t p95 = offsets.size() * 95 / 100;
    std::nth_element(offsets.begin(), offsets.begin() + static_cast<std::ptrdiff_t>(p95),
                     offsets.end());
    const double jitter = std::min(offsets[p95] + kJitterMarginMs, kMaxJitterMs);
    const double target = floor + static_cast<double>(clockMs) + jitter;
    const auto deadline = SteadyClock::time_point(std::chrono::duration_cast<SteadyClock::duration>(
        std::chrono::duration<double, std::milli>(target)));
    return std::max(deadline, earliest);
}

void Interrupt() {
    interrupted.store(true);
}

State CurrentState() {
    std::lock_guard lock(stream.mutex);
    return stream.state;
}

int EndCode() {
    std::lock_guard lock(stream.mutex);
    return stream.endCode;
}

std::string StateText() {
    std::lock_guard lock(stream.mutex);
    return stream.text;
}

Role GrantedRole() {
    std::lock_guard lock(stream.mutex);
    return stream.role;
}

bool Close(std::chrono::milliseconds timeout) {
    if (!link) return true;
    {
        std::unique_lock lock(stream.mutex);
        stream.changed.wait_for(lock, timeout, [] { return stream.state != State::Live; });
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
