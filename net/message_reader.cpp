/*
 * Decides whether one client message may go on. MessageReader::Take tests size, overall rate,
 * syntax, order and the sender's role, then the rate for its kind, and stops at the first test
 * that fails. Each Rate is a bucket that refills by the time the caller passes in. `out` and the
 * hello's flags change only when everything has passed, while tokens already taken stay spent.
 */
#include "net/message_reader.h"

#include <algorithm>

namespace net {

bool Rate::Take(std::chrono::steady_clock::time_point now) {
    if (!started) {
        started = true;
        tokens = burst;
        last = now;
    }
    // Time that stands still or goes back adds nothing. At 20 a second, 0.1 s gives back 2 tokens,
    // never past the burst.
    if (now > last) {
        const double seconds = std::chrono::duration<double>(now - last).count();
        tokens = std::min(burst, tokens + seconds * perSecond);
        last = now;
    }
    if (tokens < 1) return false;
    tokens -= 1;
    return true;
}

MessageReader::Verdict MessageReader::Take(std::string_view message,
                                           std::chrono::steady_clock::time_point now,
                                           ClientMessage& out, std::string& why) {
    if (message.size() > kMaxClientMessage) {
        why = "oversized a message is at most 256 bytes";
        return Verdict::Oversized;
    }
    if (!messages.Take(now)) {
        why = "flood too many messages";
        return Verdict::Flood;
    }
    std::string what;
    const std::optional<ClientMessage> parsed = ParseClientMessage(message, what);
    if (!parsed) {
        why = "malformed " + what;
        return Verdict::Malformed;
    }
    const bool hello = parsed->kind == ClientMessage::Kind::Hello;
    // Equal is wrong both ways: no hello yet and this is not one, or a hello came and this is
    // another.
    if (hello == greeted) {
        why = greeted ? "malformed a second hello" : "malformed the first message is the hello";
        return Verdict::Malformed;
    }
    if (parsed->kind == ClientMessage::Kind::Key) {
        if (watching) {
            why = "malformed a spectator sends no keys";
            return Verdict::Malformed;
        }
        // A key pays from two buckets, as it already took a token from `messages`.
        if (!keys.Take(now)) {
            why = "flood too many keys";
            return Verdict::Flood;
        }
    }
    if (parsed->kind == ClientMessage::Kind::Chat && !chats.Take(now)) {
        why = "flood too many chat lines";
        return Verdict::Flood;
    }
    using Kind = ClientMessage::Kind;
    const bool command =
        parsed->kind == Kind::Free || parsed->kind == Kind::Owner || parsed->kind == Kind::Bot;
    if (command && !commands.Take(now)) {
        why = "flood too many of the owner's commands";
        return Verdict::Flood;
    }
    if (hello) {
        greeted = true;
        watching = parsed->hello.role == Role::Watch;
    }
    out = *parsed;
    return Verdict::Ok;
}

std::string_view VerdictWord(MessageReader::Verdict verdict) {
    switch (verdict) {
        case MessageReader::Verdict::Ok:
            return "ok";
        case MessageReader::Verdict::Oversized:
            return "oversized";
        case MessageReader::Verdict::Malformed:
            return "malformed";
        case MessageReader::Verdict::Flood:
            // Leaves by the return below, so the function ends in a return on every path.
            break;
    }
    return "flood";
}

}  // namespace net
