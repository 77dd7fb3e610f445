#include "hosts/browser/online.h"

#include <emscripten.h>
#include <emscripten/websocket.h>

#include <algorithm>
#include <cstring>

#include "net/room_client.h"

namespace browser::online {

namespace {

constexpr double kJoinTimeoutMs = 10000;
// Joining again after the stream was lost, as the window and headless clients do.
constexpr double kFirstBackoffMs = 250;
constexpr double kLongestBackoffMs = 4000;
constexpr int kMostRejoins = 20;

namespace room = net::room_client;

// The connection; the room's client takes what comes through it in the socket's callbacks, while
// the program is suspended.
struct Link {
    EMSCRIPTEN_WEBSOCKET_T socket = 0;
    bool inRoom = false;
    std::string hello;
    bool unreadable = false;  // closed for what the server sent: joining again would not mend it
};

Link link;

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

// The lobby's lines (welcome, presence, chat), as the room's client took them, for the page's
// panel; and the chat line the page's panel sends.
EM_JS(void, page_lobby_line, (const char* line), {
    if (Module.page.lobby) Module.page.lobby(UTF8ToString(line));
});
EM_JS(void, page_chat_copy, (char* out, int size), {
    stringToUTF8(Module.page.takeChat ? Module.page.takeChat() : "", out, size);
});

// The page starts the program afresh, unless it has done so `most` times already; 0 then.
EM_JS(int, page_start_again, (int most), {
    return Module.page.startAgain(most) ? 1 : 0;
});

// The same, to join the room again after the stream was lost; and, in a program so started,
// until when (on the page's clock) its join may try again (0: it may not).
EM_JS(int, page_rejoin, (int most), {
    return Module.page.rejoin && Module.page.rejoin(most) ? 1 : 0;
});
EM_JS(double, page_rejoin_until, (), {
    return Module.page.rejoinUntil ? Module.page.rejoinUntil() : 0;
});

EM_ASYNC_JS(void, page_pause, (double ms), {
    await new Promise(resolve => setTimeout(resolve, ms));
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

void CloseUnreadable() {
    link.unreadable = true;
    // A page may close only with 1000 or a code of 3000 and up: any other throws, and the
    // program would never hear that the stream stopped.
    emscripten_websocket_close(link.socket, 4002, "unreadable");
}

// A connection given up for a new one may still call back: what it says is not the new one's.
EM_BOOL Opened(int, const EmscriptenWebSocketOpenEvent* event, void*) {
    if (event->socket != link.socket) return EM_TRUE;
    Send(link.hello);
    return EM_TRUE;
}

EM_BOOL Message(int, const EmscriptenWebSocketMessageEvent* event, void*) {
    if (event->socket != link.socket) return EM_TRUE;
    if (!event->isText || event->numBytes > net::kMaxServerMessage + 1) {
        room::Lost("the server sent a message this client cannot read");
        CloseUnreadable();
    } else {
        const auto* bytes = reinterpret_cast<const char*>(event->data);
        const std::string line(bytes, strnlen(bytes, event->numBytes));
        room::Take(line, emscripten_get_now());
        if (room::Waiting() && (line.starts_with("welcome ") || line.starts_with("presence ") ||
                                line.starts_with("chat ")))
            page_lobby_line(line.c_str());
    }
    page_stream_changed();
    return EM_TRUE;
}

EM_BOOL Closed(int, const EmscriptenWebSocketCloseEvent* event, void*) {
    if (event->socket != link.socket) return EM_TRUE;
    room::Lost("the server closed the connection");
    page_stream_changed();
    return EM_TRUE;
}

EM_BOOL Failed(int, const EmscriptenWebSocketErrorEvent* event, void*) {
    if (event->socket != link.socket) return EM_TRUE;
    room::Lost("the connection to the server failed");
    page_stream_changed();
    return EM_TRUE;
}

}  // namespace

std::string DefaultName(net::Role role, int seat) {
    // The page has no login: a number of its own tells two pages apart.
    const auto tag = static_cast<std::uint32_t>(emscripten_random() * 1e9);
    return room::DefaultName("", role, seat, tag);
}

namespace {

bool JoinOnce(const JoinOptions& options, recording::Header& header, std::string& error,
              bool& refused) {
    refused = false;
    room::Begin({.send = &Send, .close = &CloseUnreadable});
    link = Link{.inRoom = true, .hello = room::HelloLine(options)};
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
    while (!room::Answered() && emscripten_get_now() < until)
        page_await_stream(until - emscripten_get_now());
    if (!room::Answered()) room::Lost("no answer from " + where);
    if (room::Header(header, error, refused)) return true;
    if (!refused) error += " (" + where + ")";
    emscripten_websocket_close(link.socket, 1000, "");
    return false;
}

}  // namespace

bool Join(const JoinOptions& options, recording::Header& header, std::string& error,
          bool& refused) {
    // A program started again after its stream was lost tries until its time is up, waiting
    // longer each time, so that a server starting again is not flooded.
    const double until = page_rejoin_until();
    double backoff = kFirstBackoffMs;
    for (;;) {
        if (JoinOnce(options, header, error, refused)) return true;
        const double left = until - emscripten_get_now();
        if (refused || until == 0 || left <= 0) return false;
        page_pause(std::min(backoff, left));
        backoff = std::min(backoff * 2, kLongestBackoffMs);
    }
}

bool Rejoin() {
    const net::live::Stream& stream = room::Stream();
    const bool mendable = stream.state == net::live::State::Lost && !link.unreadable &&
                          (!stream.refused || stream.text.starts_with("restart "));
    if (!mendable) return false;
    emscripten_websocket_close(link.socket, 1000, "");
    return page_rejoin(kMostRejoins) != 0;
}

void InstallSource() {
    room::InstallSource();
}

bool InRoom() {
    return link.inRoom;
}

bool AwaitCovered(const key_entry::Moment& now) {
    while (!room::Passes(now))
        page_await_stream(1000);
    return net::live::Covers(room::Stream(), now);
}

bool FastForwarding(std::uint64_t clockMs) {
    return room::FastForwarding(clockMs);
}

double PlayoutDeadline(std::uint64_t clockMs, std::uint32_t ms, double previousMs) {
    return room::PlayoutDeadline(clockMs, ms, previousMs);
}

bool AwaitInBlock(std::uint64_t call, std::uint64_t clockMs, std::uint64_t& nextClockMs) {
    for (;;) {
        const room::BlockStep step = room::InBlock(call, clockMs);
        if (step.kind == room::BlockStep::Kind::Clock) {
            nextClockMs = step.clockMs;
            return true;
        }
        if (step.kind == room::BlockStep::Kind::Stop) return false;
        page_await_stream(1000);
    }
}

bool Apart() {
    return room::Stopped() == room::Stop::Apart;
}

bool StartAgain() {
    emscripten_websocket_close(link.socket, 1000, "");
    return page_start_again(room::kMostRestarts) != 0;
}

int StoppedStatus() {
    return room::StoppedStatus();
}

std::string StoppedText() {
    return room::StoppedText();
}

}  // namespace browser::online

extern "C" {

// The page's line for the room (page.takeChat): a chat line's text, or the owner's `free N` or
// `owner NAME` from the lobby. 1 when it went, 0 when it is none of them or the page is in no room.
EMSCRIPTEN_KEEPALIVE int brimvolt_chat(int command) {
    char text[net::kMaxChatLength + 8] = {};
    browser::online::page_chat_copy(text, sizeof text);
    const std::string line = command != 0 ? std::string(text) : net::ChatLine(text);
    std::string why;
    const auto message = net::ParseClientMessage(line, why);
    using Kind = net::ClientMessage::Kind;
    if (!browser::online::link.inRoom || !message ||
        (message->kind != Kind::Chat && message->kind != Kind::Free &&
         message->kind != Kind::Owner))
        return 0;
    browser::online::Send(line);
    return 1;
}

}  // extern "C"
