// Reads a client's messages as the server gets them: bounded in size and in rate, and parsed
// before anything of them goes on. A message that is oversized, malformed or comes too fast ends
// that client's connection; none of it ever reaches a room.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "net/protocol.h"

namespace net {

// A token bucket: `burst` at once, `perSecond` on average.
struct Rate {
    double perSecond = 0;
    double burst = 0;
    double tokens = 0;
    std::chrono::steady_clock::time_point last{};
    bool started = false;
    bool Take(std::chrono::steady_clock::time_point now);
};

inline constexpr double kKeysPerSecond = 20, kKeyBurst = 40;
inline constexpr double kMessagesPerSecond = 50, kMessageBurst = 100;
inline constexpr double kChatsPerSecond = 1, kChatBurst = 5;
// The owner's commands (free, owner, bot): a few clicks at once, each a lobby line to everyone.
inline constexpr double kCommandsPerSecond = 4, kCommandBurst = 20;

struct MessageReader {
    enum class Verdict : std::uint8_t { Ok, Oversized, Malformed, Flood };
    Rate keys{kKeysPerSecond, kKeyBurst};
    Rate messages{kMessagesPerSecond, kMessageBurst};
    Rate chats{kChatsPerSecond, kChatBurst};
    Rate commands{kCommandsPerSecond, kCommandBurst};
    bool greeted = false;   // the hello came; a second one is malformed
    bool watching = false;  // a spectator: a key is malformed

    // One WebSocket message. On anything but Ok, `why` is the refusal's reason word and sentence.
    Verdict Take(std::string_view message, std::chrono::steady_clock::time_point now,
                 ClientMessage& out, std::string& why);
};

std::string_view VerdictWord(MessageReader::Verdict verdict);

}  // namespace net
