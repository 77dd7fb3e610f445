// What a client sends a server, and what a server sends a client, one message a line: the
// server's reader takes only well-formed messages within their limits, never a key from a
// spectator nor before the hello, never more keys than its rate lets through, and everything it
// takes reads back the same once written again. Whatever a server sends, the client's parser and
// the address parser never fail in any other way than refusing.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "net/message_reader.h"
#include "net/protocol.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

bool SameClientMessage(const net::ClientMessage& a, const net::ClientMessage& b) {
    return a.kind == b.kind && a.hello.protocol == b.hello.protocol &&
           a.hello.build == b.hello.build && a.hello.room == b.hello.room &&
           a.hello.name == b.hello.name && a.hello.role == b.hello.role &&
           a.hello.seat == b.hello.seat && a.hello.bots == b.hello.bots && a.key == b.key &&
           a.token == b.token && a.call == b.call && a.hash == b.hash;
}

std::string Written(const net::ClientMessage& m) {
    switch (m.kind) {
        case net::ClientMessage::Kind::Hello:
            return net::HelloLine(m.hello);
        case net::ClientMessage::Kind::Key:
            return net::KeyLine(m.key);
        case net::ClientMessage::Kind::Ping:
            return "ping " + m.token;
        case net::ClientMessage::Kind::Pong:
            return "pong " + m.token;
        case net::ClientMessage::Kind::Mismatch:
            return "mismatch " + std::to_string(m.call) + " " + net::HashLine(0, m.hash).substr(7);
    }
    return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    net::MessageReader reader;
    auto now = std::chrono::steady_clock::time_point{};
    const auto start = now;
    bool open = true;
    int keys = 0;
    std::size_t at = 0;
    while (at <= text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view message = text.substr(at, end - at);
        at = end + 1;
        // The first byte of a message, beside being part of it, moves the time on.
        if (!message.empty())
            now += std::chrono::milliseconds(static_cast<std::uint8_t>(message[0]) % 64);

        std::string where;
        net::Address address;
        if (net::ParseAddress(message, address, where))
            FUZZ_CHECK(net::ValidName(address.room) && !address.host.empty() && address.port != 0);
        if (const auto server = net::ParseServerMessage(message)) {
            if (server->kind == net::ServerMessage::Kind::At) {
                const auto again = net::ParseServerMessage(net::AtLine(server->moment));
                FUZZ_CHECK(again && again->moment == server->moment);
            }
            if (server->kind == net::ServerMessage::Kind::Hash) {
                const auto again =
                    net::ParseServerMessage(net::HashLine(server->moment.call, server->hash));
                FUZZ_CHECK(again && again->hash == server->hash);
            }
        }

        if (!open) continue;
        const bool greeted = reader.greeted;
        const bool watching = reader.watching;
        net::ClientMessage taken;
        std::string why;
        const auto verdict = reader.Take(message, now, taken, why);
        if (verdict != net::MessageReader::Verdict::Ok) {
            FUZZ_CHECK(why.starts_with(net::VerdictWord(verdict)));
            open = false;  // the server closes the connection
            continue;
        }
        FUZZ_CHECK(message.size() <= net::kMaxClientMessage);
        for (const char c : message)
            FUZZ_CHECK(c >= 0x20 && c <= 0x7E);
        FUZZ_CHECK((taken.kind == net::ClientMessage::Kind::Hello) == !greeted);
        if (taken.kind == net::ClientMessage::Kind::Key) {
            FUZZ_CHECK(!watching);
            ++keys;
            const double seconds = std::chrono::duration<double>(now - start).count();
            FUZZ_CHECK(keys <= net::kKeyBurst + seconds * net::kKeysPerSecond + 1);
        }
        std::string again;
        const auto reread = net::ParseClientMessage(Written(taken), again);
        FUZZ_CHECK(reread && SameClientMessage(*reread, taken));
    }
    return 0;
}
