#include "hosts/browser/online.h"

#include <emscripten.h>
#include <emscripten/websocket.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "moments/rollback.h"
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
    std::string recording;  // the room's, as it came
    bool recordingCut = false;
    bool runsAhead = false;
    key_entry::Observer heard = nullptr;
    std::size_t entriesHeard = 0;
    bool unreadable = false;  // closed for what the server sent: joining again would not mend it
};

Link link;

// Running ahead: the ticks kept to go back to (a second at a tick of 8 ms or more, as the
// window keeps), and the figures the page shows once a second, with what the rollbacks cost here.
constexpr std::size_t kKeptTicks = 128;
constexpr double kFiguresEveryMs = 1000;

struct Figures {
    double since = 0;                  // when the page was last told
    std::uint64_t rollbacksSince = 0;  // the rollbacks by then
    double tickEndMs = -1;             // when the hook at a tick's start returned, for the save
    double saveMs = 0;                 // the saves at ticks' starts measured, and their time
    std::uint64_t saves = 0;
    double loadedMs = -1;   // when a rollback loaded a kept tick; -1: none under way
    double rollbackMs = 0;  // the rollbacks' time, load and re-run, and the longest
    double longestMs = 0;
    std::uint64_t measured = 0;
};

Figures figures;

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

// Does nothing unless the program is suspended. A wake-up is not remembered, so a waiter has to
// test the stream before it suspends.
EM_JS(void, page_stream_changed, (), {
    if (Module.streamWaiter) Module.streamWaiter();
});

// The lobby's lines (welcome, presence, chat, note), as the room's client took them, for the page's
// panel; and the chat line the page's panel sends.
EM_JS(void, page_lobby_line, (const char* line), {
    if (Module.page.lobby) Module.page.lobby(UTF8ToString(line));
});
EM_JS(void, page_chat_copy, (char* out, int size), {
    stringToUTF8(Module.page.takeChat ? Module.page.takeChat() : "", out, size);
});

// The page starts the program afresh, unless it has done so `most` times already; 0 then. An
// uncounted start (`counted` 0) always starts.
EM_JS(int, page_start_again, (int most, int counted), {
    return Module.page.startAgain(most, counted != 0) ? 1 : 0;
});

// Running ahead: the figures, as JSON, for the page's line under the screen.
EM_JS(void, page_ahead_figures, (const char* json), {
    if (Module.page.ahead) Module.page.ahead(JSON.parse(UTF8ToString(json)));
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
    // A ready state of 1 is the WebSocket's OPEN.
    if (link.socket > 0 &&
        emscripten_websocket_get_ready_state(link.socket, &ready) == EMSCRIPTEN_RESULT_SUCCESS &&
        ready == 1)
        emscripten_websocket_send_utf8_text(link.socket, line.c_str());
}

// The room's recording as it comes, each line as the room wrote it; at the recordings' size
// limit it ends, marked as cut.
void Keep(const std::string& line) {
    if (link.recordingCut) return;
    if (link.recording.size() + line.size() + 5 > recording::kSizeLimit) {
        link.recording += "cut\n";
        link.recordingCut = true;
        return;
    }
    link.recording += line;
    link.recording += '\n';
}

void TellEntries() {
    if (link.heard == nullptr) return;
    const auto& entries = room::Stream().entries;
    for (; link.entriesHeard < entries.size(); ++link.entriesHeard)
        link.heard(entries[link.entriesHeard].moment, entries[link.entriesHeard].entry);
}

// The rollback's hooks. At each tick's start the news goes to it; after it went back, the room's
// client follows the timeline's place. Once a second the page hears the figures.
void NoteFigures(double now, bool anyway = false) {
    if (now - figures.since < kFiguresEveryMs && !anyway) return;
    const moments::rollback::Counts counts = moments::rollback::Done();
    const net::run_ahead::Figures ahead = room::AheadFigures();
    const double seconds = figures.since > 0 ? (now - figures.since) / 1000 : 0;
    const auto n = [](std::uint64_t count) { return static_cast<unsigned long long>(count); };
    char json[512];
    std::snprintf(
        json, sizeof json,
        "{\"roundTripMs\":%.1f,\"rollbacksPerSecond\":%.2f,\"rollbacks\":%llu,"
        "\"ticksRerun\":%llu,\"tooOld\":%llu,\"startsOver\":%llu,\"leadMs\":%.1f,"
        "\"keysSent\":%llu,\"keysMoved\":%llu,\"saves\":%llu,\"saveMs\":%.3f,"
        "\"measured\":%llu,\"rollbackMs\":%.3f,\"longestRollbackMs\":%.3f}",
        ahead.roundTripMs,
        seconds > 0 ? static_cast<double>(counts.rollbacks - figures.rollbacksSince) / seconds : 0,
        n(counts.rollbacks), n(counts.ticksRerun), n(counts.tooOld), n(ahead.startsOver),
        ahead.leadMs, n(ahead.keysSent), n(ahead.keysMoved), n(figures.saves), figures.saveMs,
        n(figures.measured), figures.rollbackMs, figures.longestMs);
    figures.since = now;
    figures.rollbacksSince = counts.rollbacks;
    page_ahead_figures(json);
}

void AtTick(std::uint64_t tick) {
    if (const auto news = room::AtTick(tick, moments::rollback::Done().tooOld))
        moments::rollback::Request(*news);
    const double now = emscripten_get_now();
    NoteFigures(now);
    // The tick is kept next; the host's place after it (SavePlace) says how long that took.
    figures.tickEndMs = tick != 0 ? emscripten_get_now() : -1;
}

std::uint64_t SavePlace() {
    if (figures.tickEndMs >= 0) {
        figures.saveMs += emscripten_get_now() - figures.tickEndMs;
        ++figures.saves;
        figures.tickEndMs = -1;
    }
    return 0;  // the client's place follows from the timeline's
}

void LoadPlace(std::uint64_t) {
    room::AfterLoad(key_entry::SavePlace());
    figures.loadedMs = emscripten_get_now();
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
        TellEntries();
        if (room::Waiting() && (line.starts_with("welcome ") || line.starts_with("presence ") ||
                                line.starts_with("chat ") || line.starts_with("note ")))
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
    room::Begin({.send = &Send, .close = &CloseUnreadable, .keep = &Keep});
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

void InstallSource(bool runAhead, key_entry::Observer heard) {
    link.runsAhead = runAhead && room::GrantedRole() == net::Role::Seat;
    room::InstallSource(nullptr, link.runsAhead);
    if (!link.runsAhead) return;
    // The devices press on the page's one thread, while the program is suspended: the room's
    // client takes them at once, for the frontier's next call.
    key_entry::SetPressOutlet(&room::PressHere);
    moments::rollback::Start(kKeptTicks, {.save = &SavePlace, .load = &LoadPlace}, &AtTick);
    figures = Figures{.since = emscripten_get_now()};
    link.heard = heard;
    link.entriesHeard = 0;
    TellEntries();
}

bool RunsAhead() {
    return link.runsAhead;
}

const std::string& RoomRecording() {
    return link.recording;
}

void RerunEnded() {
    if (figures.loadedMs < 0) return;
    const double ms = emscripten_get_now() - figures.loadedMs;
    figures.rollbackMs += ms;
    figures.longestMs = std::max(figures.longestMs, ms);
    ++figures.measured;
    figures.loadedMs = -1;
}

bool InRoom() {
    return link.inRoom;
}

bool AwaitCovered(const key_entry::Moment& now) {
    while (!room::Passes(now))
        page_await_stream(1000);
    // Running ahead, the program passes the call without the stream, while there is one.
    return (room::Ahead() && room::Waiting()) || net::live::Covers(room::Stream(), now);
}

bool FastForwarding(std::uint64_t clockMs) {
    return room::Catching(clockMs) || room::FastForwarding(clockMs);
}

double PlayoutDeadline(std::uint64_t clockMs, std::uint32_t ms, double previousMs) {
    // The round trip, on the clock the socket's messages are stamped with.
    room::KeepTime(emscripten_get_now());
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
    return page_start_again(room::kMostRestarts, 1) != 0;
}

bool Behind() {
    return room::Stopped() == room::Stop::Behind;
}

void StartOver() {
    // The page's program cannot unwind to start again in place: the page starts it afresh, which
    // joins again (the seat's token keeps the cycle) and catches up with the room, and that is no
    // disagreement to count.
    NoteFigures(emscripten_get_now(), true);  // this program's last
    emscripten_websocket_close(link.socket, 1000, "");
    page_start_again(room::kMostRestarts, 0);
}

int StoppedStatus() {
    return room::StoppedStatus();
}

std::string StoppedText() {
    return room::StoppedText();
}

}  // namespace browser::online

extern "C" {

// The page's line for the room (page.takeChat): a chat line's text, or the owner's `free N`,
// `owner NAME` or `bot N LEVEL|off` from the lobby. 1 when it went, 0 when it is none of them or
// the page is in no room.
EMSCRIPTEN_KEEPALIVE int brimvolt_chat(int command) {
    char text[net::kMaxChatLength + 8] = {};
    browser::online::page_chat_copy(text, sizeof text);
    const std::string line = command != 0 ? std::string(text) : net::ChatLine(text);
    std::string why;
    const auto message = net::ParseClientMessage(line, why);
    using Kind = net::ClientMessage::Kind;
    if (!browser::online::link.inRoom || !message ||
        (message->kind != Kind::Chat && message->kind != Kind::Free &&
         message->kind != Kind::Owner && message->kind != Kind::Bot))
        return 0;
    browser::online::Send(line);
    return 1;
}

}  // extern "C"
