#include "hosts/window/lobby.h"

#include <atomic>
#include <mutex>

#include "hosts/window/host_state.h"
#include "net/client.h"
#include "net/room_client.h"

namespace window::lobby {
namespace {

// The chat lines the lobby shows, the latest last.
constexpr std::size_t kChatShown = 6;

// What the room client told, under `mutex` (written on the program's thread, read on the main).
struct Told {
    std::mutex mutex;
    std::vector<std::string> presence;  // room_client::PresenceLines, this client's marked
    std::vector<std::string> chat;
    // The room's latest note while this client owns the room and only watches (nothing starts
    // then): the banner says it, not only the lobby behind F1.
    std::string watchingOwner;
    std::atomic<bool> changed{true};
};

// The main thread's own.
struct Open {
    std::string link, name;
    bool open = false;
    std::string typed;
    std::string said;  // what the last line typed came to, when it did not go
};

Told told;
Open view;

}  // namespace

void SetUp(const std::string& link, const std::string& name) {
    view.link = link;
    view.name = name;
}

void Changed(Uint32 event) {
    const net::live::Stream& stream = net::room_client::Stream();
    {
        std::lock_guard lock(told.mutex);
        told.presence.clear();
        if (stream.anyPresence) {
            told.presence = net::room_client::PresenceLines(stream.presence);
            // The lines are the owner's, the cycles' in order, then the spectators'.
            if (stream.presence.name == view.name) told.presence[0] += " (you)";
            if (stream.role == net::Role::Seat && stream.seat >= 1 &&
                static_cast<std::size_t>(stream.seat) < told.presence.size())
                told.presence[static_cast<std::size_t>(stream.seat)] += " - you";
        }
        told.chat.clear();
        const std::size_t from =
            stream.chat.size() > kChatShown ? stream.chat.size() - kChatShown : 0;
        for (std::size_t i = from; i < stream.chat.size(); ++i)
            told.chat.push_back(net::room_client::SaidLine(stream.chat[i]));
        told.watchingOwner.clear();
        if (stream.role == net::Role::Watch && stream.anyPresence &&
            stream.presence.name == view.name)
            for (auto said = stream.chat.rbegin(); said != stream.chat.rend(); ++said)
                if (said->first.empty()) {
                    told.watchingOwner = net::room_client::SaidLine(*said);
                    break;
                }
    }
    told.changed.store(true);
    NotifyMainThread(event);
}

bool TakeChanged() {
    return told.changed.exchange(false);
}

namespace {

// `text` in lines of at most `columns`, broken at spaces.
std::vector<std::string> Wrapped(const std::string& text, std::size_t columns) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (text.size() - at > columns) {
        std::size_t space = text.rfind(' ', at + columns);
        if (space == std::string::npos || space <= at) space = at + columns;
        lines.push_back(text.substr(at, space - at));
        at = space < text.size() && text[space] == ' ' ? space + 1 : space;
    }
    lines.push_back(text.substr(at));
    return lines;
}

}  // namespace

std::vector<std::string> BannerLines(bool matchBegun) {
    if (matchBegun || view.open || view.link.empty()) return {};
    std::vector<std::string> lines = {"The room's link: " + view.link, "F1: who is here, chat"};
    std::lock_guard lock(told.mutex);
    // A banner is 77 columns wide at every scale (text_box.cpp).
    if (!told.watchingOwner.empty())
        for (std::string& line : Wrapped(told.watchingOwner, 76))
            lines.push_back(std::move(line));
    return lines;
}

std::vector<std::string> LobbyLines() {
    if (!view.open) return {};
    std::vector<std::string> lines = {"Room " + view.link};
    {
        std::lock_guard lock(told.mutex);
        if (told.presence.empty()) lines.emplace_back("(no word from the room yet)");
        lines.insert(lines.end(), told.presence.begin(), told.presence.end());
        lines.emplace_back("");
        if (told.chat.empty()) lines.emplace_back("(nothing said yet)");
        lines.insert(lines.end(), told.chat.begin(), told.chat.end());
    }
    lines.push_back("> " + view.typed + "_");
    lines.emplace_back(view.said.empty() ? "Enter says it; Ctrl+C copies the link; F1 or Esc closes"
                                         : view.said);
    lines.emplace_back("The owner's: /free N frees cycle N, /owner NAME hands the room over,");
    lines.emplace_back(
        "/bot N easy|normal|hard|random seats a computer player, /bot N off removes it");
    return lines;
}

bool IsOpen() {
    return view.open;
}

void Toggle() {
    view.open = !view.open;
    view.said.clear();
    // Text input only while the lobby takes the keyboard: the program reads keys by position.
    if (view.open)
        SDL_StartTextInput();
    else
        SDL_StopTextInput();
    told.changed.store(true);
}

namespace {

// The owner's commands from anyone else the server refuses with a note: said here at once.
bool OwnersOnly(const std::string& line) {
    return line.starts_with("free ") || line.starts_with("owner ") || line.starts_with("bot ");
}

void Say() {
    std::string why;
    const auto line = net::room_client::TypedLine(view.typed, why);
    if (!line) {
        view.said = why;
        return;
    }
    std::string owner;
    {
        std::lock_guard lock(told.mutex);
        if (!told.presence.empty()) owner = told.presence[0];
    }
    if (OwnersOnly(*line) && !owner.starts_with(view.name + " owns the room")) {
        view.said = "only the room's owner may do that";
        return;
    }
    view.said = net::client::SendLine(*line) ? "" : "the room is not there to hear it";
    view.typed.clear();
}

}  // namespace

bool TakeKey(const SDL_Keysym& key) {
    if (key.scancode == SDL_SCANCODE_F1 && (key.mod & (KMOD_CTRL | KMOD_ALT)) == 0) {
        Toggle();
        return true;
    }
    if (!view.open) return false;
    switch (key.scancode) {
        case SDL_SCANCODE_ESCAPE:
            Toggle();
            break;
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER:
            Say();
            break;
        case SDL_SCANCODE_BACKSPACE:
            if (!view.typed.empty()) view.typed.pop_back();
            break;
        case SDL_SCANCODE_C:
            if ((key.mod & KMOD_CTRL) != 0)
                view.said = SDL_SetClipboardText(view.link.c_str()) == 0
                                ? "the link is copied"
                                : "the link cannot be copied here";
            break;
        default:
            break;
    }
    told.changed.store(true);
    return true;  // the program sees none of the lobby's keys
}

void TakeText(const char* utf8) {
    if (!view.open) return;
    // Printable ASCII only, as the room takes it; the room says when a line is too long.
    for (const char* c = utf8; *c != '\0'; ++c)
        if (*c >= 0x20 && *c < 0x7F && view.typed.size() < net::kMaxChatLength + 8)
            view.typed.push_back(*c);
    told.changed.store(true);
}

}  // namespace window::lobby
