#include "hosts/browser/online.h"

#include <emscripten.h>
#include <emscripten/websocket.h>

#include <cstring>
#include <map>

#include "platform/devices/machine.h"
#include "recording/processor.h"
#include "recording/reader.h"

namespace browser::online {

namespace {

constexpr std::uint64_t kFastForwardMs = 1000;  // this far behind the edge, no waits
constexpr double kJoinTimeoutMs = 10000;

enum class State : std::uint8_t { Off, Connecting, Live, Ended, Refused, Lost };

// What has come from the server, filled by the socket's callbacks while the program is suspended.
struct Stream {
    EMSCRIPTEN_WEBSOCKET_T socket = 0;
    State state = State::Off;
    std::string hello;
    bool welcomed = false;
    net::Role role = net::Role::Player;
    std::string text;      // why it refused or went away
    bool refused = false;  // the server said no, now or later
    int endCode = 0;
    std::string headerText;
    bool headerDone = false;
    recording::Header header;
    std::vector<recording::RecordedEntry> entries;
    key_entry::Moment covered;
    bool anyCovered = false;
    std::map<std::uint64_t, std::uint64_t> hashes;
    // The program's side: the next entry to enter, the last call whose hash was checked.
    std::size_t next = 0;
    std::uint64_t checkedCall = ~std::uint64_t{0};
};

Stream stream;

// clang-format off
EM_JS(int, page_is_secure, (), {
    return location.protocol === "https:" ? 1 : 0;
});

// Suspends until a message or a change of the connection wakes the program, or `ms` passed.
EM_ASYNC_JS(void, page_await_stream, (double ms), {
    await new Promise(resolve => {
        const timer = setTimeout(resolve, ms);
        Module.streamWaiter = () => { clearTimeout(timer); resolve(); };
    });
    Module.streamWaiter = null;
});

EM_JS(void, page_stream_changed, (), {
    if (Module.streamWaiter) Module.streamWaiter();
});

EM_JS(void, page_log, (const char* text), {
    console.warn(UTF8ToString(text));
});
// clang-format on

void Send(const std::string& line) {
    if (stream.socket > 0) emscripten_websocket_send_utf8_text(stream.socket, line.c_str());
}

void Stop(State state, const std::string& text) {
    if (stream.state == State::Connecting || stream.state == State::Live) {
        stream.state = state;
        stream.text = text;
    }
}

// The header is whole once anything but a header line comes.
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

bool TakeRecordingLine(const std::string& line) {
    if (!line.starts_with("enter ")) {
        if (stream.headerDone) return line[0] == '#';
        stream.headerText += line + "\n";
        return true;
    }
    if (!FinishHeader()) return false;
    recording::Recording read;
    std::string rest;
    recording::ReadError error;
    if (!recording::Read("recording 2\n" + line, read, rest, error) || read.entries.size() != 1)
        return false;
    const recording::RecordedEntry& entry = read.entries[0];
    if (!stream.entries.empty()) {
        const key_entry::Moment& last = stream.entries.back().moment;
        if (entry.moment.call < last.call || entry.moment.clockMs < last.clockMs) return false;
    }
    stream.entries.push_back(entry);
    return true;
}

// One message from the server; false when it cannot be taken (the connection then ends).
bool Take(const std::string& line) {
    const std::optional<net::ServerMessage> m = net::ParseServerMessage(line);
    if (!m) return false;
    using Kind = net::ServerMessage::Kind;
    if (m->kind != Kind::Welcome && m->kind != Kind::Refused && m->kind != Kind::Ping &&
        m->kind != Kind::Pong && !stream.welcomed)
        return false;
    switch (m->kind) {
        case Kind::Welcome:
            if (stream.welcomed) return false;
            stream.welcomed = true;
            stream.state = State::Live;
            stream.role = m->role;
            return true;
        case Kind::Refused:
            stream.state = stream.welcomed ? State::Lost : State::Refused;
            stream.text = "the server refused: " + m->text;
            stream.refused = true;
            return true;
        case Kind::Recording:
            return TakeRecordingLine(line);
        case Kind::At:
            if (!FinishHeader()) return false;
            if (stream.anyCovered && (m->moment.call < stream.covered.call ||
                                      m->moment.clockMs < stream.covered.clockMs))
                return false;
            stream.covered = m->moment;
            stream.anyCovered = true;
            return true;
        case Kind::Hash:
            if (!FinishHeader()) return false;
            stream.hashes[m->moment.call] = m->hash;
            return true;
        case Kind::End:
            if (!FinishHeader()) return false;
            stream.state = State::Ended;
            stream.endCode = m->code;
            return true;
        case Kind::Ping:
            Send("pong " + m->text);
            return true;
        case Kind::Pong:
            return true;
    }
    return false;
}

EM_BOOL Opened(int, const EmscriptenWebSocketOpenEvent*, void*) {
    Send(stream.hello);
    return EM_TRUE;
}

EM_BOOL Message(int, const EmscriptenWebSocketMessageEvent* event, void*) {
    if (!event->isText || event->numBytes > net::kMaxServerMessage + 1) {
        Stop(State::Lost, "the server sent a message this page cannot read");
        emscripten_websocket_close(stream.socket, 1002, "unreadable");
    } else {
        const auto* bytes = reinterpret_cast<const char*>(event->data);
        const std::string line(bytes, strnlen(bytes, event->numBytes));
        if (!Take(line)) {
            Stop(State::Lost, "the server sent a message this page cannot read");
            emscripten_websocket_close(stream.socket, 1002, "unreadable");
        }
    }
    page_stream_changed();
    return EM_TRUE;
}

EM_BOOL Closed(int, const EmscriptenWebSocketCloseEvent*, void*) {
    Stop(State::Lost, "the server closed the connection");
    page_stream_changed();
    return EM_TRUE;
}

EM_BOOL Failed(int, const EmscriptenWebSocketErrorEvent*, void*) {
    Stop(State::Lost, "the connection to the server failed");
    page_stream_changed();
    return EM_TRUE;
}

bool Covers(const key_entry::Moment& now) {
    return stream.anyCovered &&
           (stream.covered.call > now.call ||
            (stream.covered.call == now.call && stream.covered.clockMs >= now.clockMs));
}

bool Due(const key_entry::Moment& at, const key_entry::Moment& now) {
    return at.call < now.call || (at.call == now.call && at.clockMs <= now.clockMs);
}

void EnterDue(const key_entry::Moment& now) {
    recording::ApplyPinnedProcessorClass();
    if (stream.checkedCall != now.call) {
        stream.checkedCall = now.call;
        const auto hash = stream.hashes.find(now.call);
        const std::uint64_t mine =
            hash == stream.hashes.end() ? 0 : net::HashVideo(pc::machine.video);
        if (hash != stream.hashes.end() && hash->second != mine) {
            // "mismatch CALL HASH": the words of a hash line after its own.
            Send("mismatch" +
                 net::HashLine(now.call, mine).substr(std::string_view("hash").size()));
            page_log(("brimvolt: the picture differs from the room's at call " +
                      std::to_string(now.call))
                         .c_str());
        }
    }
    while (stream.next < stream.entries.size() && Due(stream.entries[stream.next].moment, now))
        key_entry::Enter(stream.entries[stream.next++].entry);
}

std::optional<std::uint64_t> NextClockInCall(std::uint64_t call) {
    if (stream.next >= stream.entries.size() || stream.entries[stream.next].moment.call > call)
        return std::nullopt;
    return stream.entries[stream.next].moment.clockMs;
}

bool Waiting() {
    return stream.state == State::Connecting || stream.state == State::Live;
}

}  // namespace

bool Join(const JoinOptions& options, recording::Header& header, std::string& error,
          bool& refused) {
    refused = false;
    net::Hello hello;
    hello.build = std::string(net::BuildId());
    hello.room = options.address.room;
    hello.name = options.name;
    hello.role = options.role;
    hello.seat = options.seat;
    hello.bots = options.bots;
    stream = Stream{};
    stream.state = State::Connecting;
    stream.hello = net::HelloLine(hello);
    const std::string where = options.address.host + ":" + std::to_string(options.address.port);
    const bool bracketed = options.address.host.find(':') != std::string::npos;
    const std::string url = std::string(page_is_secure() ? "wss://" : "ws://") +
                            (bracketed ? "[" + options.address.host + "]" : options.address.host) +
                            ":" + std::to_string(options.address.port) + "/";
    EmscriptenWebSocketCreateAttributes attributes;
    emscripten_websocket_init_create_attributes(&attributes);
    attributes.url = url.c_str();
    attributes.createOnMainThread = EM_TRUE;
    stream.socket = emscripten_websocket_new(&attributes);
    if (stream.socket <= 0) {
        error = "this browser cannot open a connection to " + where;
        return false;
    }
    emscripten_websocket_set_onopen_callback(stream.socket, nullptr, Opened);
    emscripten_websocket_set_onmessage_callback(stream.socket, nullptr, Message);
    emscripten_websocket_set_onclose_callback(stream.socket, nullptr, Closed);
    emscripten_websocket_set_onerror_callback(stream.socket, nullptr, Failed);

    const double until = emscripten_get_now() + kJoinTimeoutMs;
    while (!stream.headerDone && Waiting() && emscripten_get_now() < until)
        page_await_stream(until - emscripten_get_now());
    if (!stream.headerDone && stream.state == State::Ended) FinishHeader();
    if (stream.headerDone) {
        header = stream.header;
        return true;
    }
    if (stream.state == State::Connecting) Stop(State::Lost, "no answer from " + where);
    refused = stream.refused;
    error = refused               ? stream.text
            : stream.text.empty() ? "the stream ended before the room's recording began"
                                  : stream.text + " (" + where + ")";
    emscripten_websocket_close(stream.socket, 1000, "");
    return false;
}

void InstallSource() {
    stream.next = 0;
    stream.checkedCall = ~std::uint64_t{0};
    recording::PinProcessorClass(stream.header.cpuClass);
    key_entry::SetSource({.enterDue = &EnterDue, .nextClockInCall = &NextClockInCall});
}

bool Joined() {
    return stream.state != State::Off;
}

void Press(const key_entry::Entry& entry) {
    if (!Joined()) {
        key_entry::Post(entry);
        return;
    }
    if (stream.state == State::Live && stream.role != net::Role::Watch) Send(net::KeyLine(entry));
}

bool AwaitCovered(const key_entry::Moment& now) {
    while (!Covers(now) && Waiting())
        page_await_stream(1000);
    return Covers(now) || stream.state == State::Ended;
}

bool FastForwarding(std::uint64_t clockMs) {
    return stream.anyCovered && stream.covered.clockMs > clockMs + kFastForwardMs;
}

bool AwaitInBlock(std::uint64_t call, std::uint64_t clockMs, std::uint64_t& nextClockMs) {
    for (;;) {
        if (stream.next < stream.entries.size() &&
            stream.entries[stream.next].moment.call <= call) {
            nextClockMs = std::max(clockMs, stream.entries[stream.next].moment.clockMs);
            return true;
        }
        if (stream.anyCovered && stream.covered.call > call) {
            // The room's program went on without an entry for this block.
            stream.state = State::Lost;
            stream.text = "this page's program went apart from the room's";
            return false;
        }
        if (stream.anyCovered && stream.covered.clockMs > clockMs) {
            nextClockMs = stream.covered.clockMs;
            return true;
        }
        if (!Waiting()) return false;
        page_await_stream(1000);
    }
}

int StoppedStatus() {
    return stream.refused ? net::kStatusRefused : net::kStatusServerGone;
}

std::string StoppedText() {
    if (stream.state == State::Ended)
        return "the room's program ended (exit code " + std::to_string(stream.endCode) + ")";
    return stream.text.empty() ? "the stream stopped" : stream.text;
}

}  // namespace browser::online
