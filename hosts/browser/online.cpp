#include "hosts/browser/online.h"

#include <emscripten.h>
#include <emscripten/websocket.h>

#include <cstring>

#include "net/live_replay.h"
#include "platform/devices/machine.h"
#include "recording/processor.h"

namespace browser::online {

namespace {

constexpr double kJoinTimeoutMs = 10000;

using net::live::State;

// The connection; the stream that came through it is filled by the socket's callbacks while the
// program is suspended.
struct Link {
    EMSCRIPTEN_WEBSOCKET_T socket = 0;
    bool joined = false;
    std::string hello;
    bool apart = false;  // the picture disagreed with the room's
};

Link link;
net::live::Stream stream;
std::vector<key_entry::Entry> due;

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

// The page starts the program afresh, unless it has done so too often; 0 then.
EM_JS(int, page_start_again, (), {
    return Module.page.startAgain() ? 1 : 0;
});
// clang-format on

void Send(const std::string& line) {
    // Only on an open socket: one that is closing (the page starting again, a key pressed as the
    // stream ends) throws, and the line would go nowhere anyway.
    unsigned short ready = 0;
    if (link.socket > 0 &&
        emscripten_websocket_get_ready_state(link.socket, &ready) == EMSCRIPTEN_RESULT_SUCCESS &&
        ready == 1)
        emscripten_websocket_send_utf8_text(link.socket, line.c_str());
}

void Stop(State state, const std::string& text) {
    if (stream.state == State::Connecting || stream.state == State::Live) {
        stream.state = state;
        stream.text = text;
    }
}

void Unreadable() {
    Stop(State::Lost, "the server sent a message this page cannot read");
    // A page may close only with 1000 or a code of 3000 and up: any other throws, and the
    // program would never hear that the stream stopped.
    emscripten_websocket_close(link.socket, 4002, "unreadable");
}

EM_BOOL Opened(int, const EmscriptenWebSocketOpenEvent*, void*) {
    Send(link.hello);
    return EM_TRUE;
}

EM_BOOL Message(int, const EmscriptenWebSocketMessageEvent* event, void*) {
    if (!event->isText || event->numBytes > net::kMaxServerMessage + 1) {
        Unreadable();
    } else {
        const auto* bytes = reinterpret_cast<const char*>(event->data);
        const std::string line(bytes, strnlen(bytes, event->numBytes));
        const net::live::Took took = net::live::Take(stream, line, emscripten_get_now());
        if (!took.reply.empty()) Send(took.reply);
        if (!took.readable) Unreadable();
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

void EnterDue(const key_entry::Moment& now) {
    recording::ApplyPinnedProcessorClass();
    if (link.apart) return;
    if (const auto mine = net::live::Disagreement(stream, now.call, pc::machine.video)) {
        Send(net::live::MismatchLine(now.call, *mine));
        page_log(
            ("brimvolt: the picture differs from the room's at call " + std::to_string(now.call))
                .c_str());
        link.apart = true;  // the host starts again before the program goes on
        return;
    }
    due.clear();
    net::live::TakeDue(stream, now, due);
    for (const key_entry::Entry& entry : due)
        key_entry::Enter(entry);
}

std::optional<std::uint64_t> NextClockInCall(std::uint64_t call) {
    return net::live::NextClockInCall(stream, call);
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
    stream = net::live::Stream{};
    link = Link{.joined = true, .hello = net::HelloLine(hello)};
    const std::string where = options.address.host + ":" + std::to_string(options.address.port);
    const bool bracketed = options.address.host.find(':') != std::string::npos;
    const std::string url = std::string(page_is_secure() ? "wss://" : "ws://") +
                            (bracketed ? "[" + options.address.host + "]" : options.address.host) +
                            ":" + std::to_string(options.address.port) + "/" + options.address.room;
    EmscriptenWebSocketCreateAttributes attributes;
    emscripten_websocket_init_create_attributes(&attributes);
    attributes.url = url.c_str();
    attributes.createOnMainThread = EM_TRUE;
    link.socket = emscripten_websocket_new(&attributes);
    if (link.socket <= 0) {
        error = "this browser cannot open a connection to " + where;
        return false;
    }
    emscripten_websocket_set_onopen_callback(link.socket, nullptr, Opened);
    emscripten_websocket_set_onmessage_callback(link.socket, nullptr, Message);
    emscripten_websocket_set_onclose_callback(link.socket, nullptr, Closed);
    emscripten_websocket_set_onerror_callback(link.socket, nullptr, Failed);

    const double until = emscripten_get_now() + kJoinTimeoutMs;
    while (!stream.headerDone && Waiting() && emscripten_get_now() < until)
        page_await_stream(until - emscripten_get_now());
    if (!stream.headerDone && stream.state == State::Ended) net::live::FinishHeader(stream);
    if (stream.headerDone) {
        header = stream.header;
        return true;
    }
    if (stream.state == State::Connecting) Stop(State::Lost, "no answer from " + where);
    refused = stream.refused;
    error = refused               ? StoppedText()
            : stream.text.empty() ? "the stream ended before the room's recording began"
                                  : stream.text + " (" + where + ")";
    emscripten_websocket_close(link.socket, 1000, "");
    return false;
}

void InstallSource() {
    net::live::Rewind(stream);
    recording::PinProcessorClass(stream.header.cpuClass);
    key_entry::SetSource({.enterDue = &EnterDue, .nextClockInCall = &NextClockInCall});
}

bool Joined() {
    return link.joined;
}

void Press(const key_entry::Entry& entry) {
    if (!Joined()) {
        key_entry::Post(entry);
        return;
    }
    if (stream.state == State::Live && stream.role != net::Role::Watch) Send(net::KeyLine(entry));
}

bool AwaitCovered(const key_entry::Moment& now) {
    while (!net::live::Covers(stream, now) && Waiting())
        page_await_stream(1000);
    return net::live::Covers(stream, now) || stream.state == State::Ended;
}

bool FastForwarding(std::uint64_t clockMs) {
    return net::live::FastForwarding(stream, clockMs);
}

double PlayoutDeadline(std::uint64_t clockMs, std::uint32_t ms, double previousMs) {
    return net::live::PlayoutDeadline(stream, clockMs, ms, previousMs);
}

bool AwaitInBlock(std::uint64_t call, std::uint64_t clockMs, std::uint64_t& nextClockMs) {
    using Kind = net::live::BlockStep::Kind;
    for (;;) {
        const net::live::BlockStep step = net::live::InBlock(stream, call, clockMs);
        switch (step.kind) {
            case Kind::Entry:
                nextClockMs = std::max(clockMs, step.clockMs);
                return true;
            case Kind::Clock:
                nextClockMs = step.clockMs;
                return true;
            case Kind::Apart:
                link.apart = true;
                return false;
            case Kind::None:
                break;
        }
        if (!Waiting()) return false;
        page_await_stream(1000);
    }
}

bool Apart() {
    return link.apart;
}

bool StartAgain() {
    emscripten_websocket_close(link.socket, 1000, "");
    return page_start_again() != 0;
}

int StoppedStatus() {
    return stream.refused ? net::kStatusRefused : net::kStatusServerGone;
}

std::string StoppedText() {
    if (stream.state == State::Ended)
        return "the room's program ended (exit code " + std::to_string(stream.endCode) + ")";
    if (stream.refused) return "the server refused: " + stream.text;
    return stream.text.empty() ? "the stream stopped" : stream.text;
}

}  // namespace browser::online
