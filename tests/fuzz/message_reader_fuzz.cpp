// What a client sends a server, and what a server sends a client, one message a line: the
// server's reader takes only well-formed messages within their limits, never a key from a
// spectator nor before the hello, never more keys than its rate lets through, and everything it
// takes reads back the same once written again, as does every line a client or a room takes.
// Whatever a server sends, the client's parser and the address parser never fail in any other way
// than refusing, and a client's live replay of it never goes back, and plays by the 95th
// percentile of the lateness it measured.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "net/live_replay.h"
#include "net/message_reader.h"
#include "net/protocol.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

// One line of a server's stream into a client's live replay, at `nowMs`.
void Replay(net::live::Stream& live, std::string_view line, double nowMs) {
    const key_entry::Moment covered = live.covered;
    const std::size_t entries = live.entries.size();
    if (!net::live::Take(live, std::string(line), nowMs).readable) return;
    FUZZ_CHECK(live.covered.call >= covered.call && live.covered.clockMs >= covered.clockMs);
    if (live.entries.size() > entries && entries > 0) {
        const key_entry::Moment& last = live.entries[entries - 1].moment;
        FUZZ_CHECK(live.entries.back().moment.call >= last.call &&
                   live.entries.back().moment.clockMs >= last.clockMs);
    }
    const net::live::Arrivals& arrivals = live.arrivals;
    FUZZ_CHECK(arrivals.count <= net::live::Arrivals::kMost);
    const std::uint32_t ms = static_cast<std::uint32_t>(line.size() % 40);
    const double previous = nowMs - 7;
    const double deadline = net::live::PlayoutDeadline(live, live.covered.clockMs, ms, previous);
    FUZZ_CHECK(std::isfinite(deadline) && deadline >= previous + ms / 2);
    if (arrivals.count == 0) return;
    std::vector<double> offsets;
    for (std::size_t i = 0; i < arrivals.count; ++i)
        offsets.push_back(arrivals.ring[(arrivals.first + i) % net::live::Arrivals::kMost].second);
    std::sort(offsets.begin(), offsets.end());
    const double jitter =
        std::min(offsets[offsets.size() * 95 / 100] - offsets.front() + 2, 1000.0);
    FUZZ_CHECK(deadline ==
               std::max(offsets.front() + static_cast<double>(live.covered.clockMs) + jitter,
                        previous + ms / 2));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    net::MessageReader reader;
    auto now = std::chrono::steady_clock::time_point{};
    const auto start = now;
    bool open = true;
    int keys = 0;
    net::live::Stream live;
    std::size_t at = 0;
    while (at <= text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view message = text.substr(at, end - at);
        at = end + 1;
        // The first byte of a message, beside being part of it, moves the time on.
        if (!message.empty())
            now += std::chrono::milliseconds(static_cast<std::uint8_t>(message[0]) % 64);

        Replay(live, message, std::chrono::duration<double, std::milli>(now - start).count());

        std::string where;
        net::Address address;
        if (net::ParseAddress(message, address, where))
            FUZZ_CHECK(net::ValidName(address.room) && !address.host.empty() && address.port != 0);
        if (const auto server = net::ParseServerMessage(message)) {
            const auto again = net::ParseServerMessage(net::ServerMessageLine(*server));
            FUZZ_CHECK(again && *again == *server);
        }
        if (const auto key = net::ParseRoomKeyLine(message)) {
            const auto again = net::ParseRoomKeyLine(
                net::RoomKeyLine(key->seat, key->owner, key->key, key->stamp));
            FUZZ_CHECK(again && *again == *key);
        }
        if (const auto bot = net::ParseRoomBotLine(message)) {
            const auto again = net::ParseRoomBotLine(net::BotLine(bot->seat, bot->level));
            FUZZ_CHECK(again && *again == *bot && bot->level != seats::Level::Exec);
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
        const auto reread = net::ParseClientMessage(net::ClientMessageLine(taken), again);
        FUZZ_CHECK(reread && *reread == taken);
    }
    return 0;
}
