// What one address may hold of the server (connections, rooms, rooms with computer players, rooms
// made a minute), who the client behind a named proxy is, which browser pages may connect, and a
// budget of log lines, so that no client can fill the log.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

#include "net/message_reader.h"
#include "net/server/server.h"

namespace net::server {

struct ServerState;

struct AddressUse {
    std::size_t connections = 0;
    std::size_t rooms = 0;
    std::size_t botRooms = 0;
    std::deque<std::chrono::steady_clock::time_point> made;  // rooms made in the last minute
};

// Log lines at `perMinute` after a first `burst`; what is held back is counted, and the next
// line let through (or Flush) says how many.
struct LogBudget {
    Rate rate;
    std::size_t suppressed = 0;
    std::string whose;  // for the summary: "about NAME (ADDRESS)", "from ADDRESS"
    explicit LogBudget(double perMinute, double burst = 10, std::string about = {});
    // Logs `text`, or counts it; false when it was held back.
    bool Log(const std::string& text);
    void Flush();
};

// The client's address: the peer's, or when the peer is a trusted proxy, the last address of
// `forwardedFor` that is not itself a trusted proxy (the one the proxy saw).
std::string ClientAddress(const ServerOptions& options, const std::string& peer,
                          std::string_view forwardedFor);
bool TrustedProxy(const ServerOptions& options, const std::string& address);

// A browser's page may connect from the server's own site (`host`, as the request names it), or
// from an origin the operator allowed; a client that sends no Origin (no browser) always may.
bool OriginAllowed(const ServerOptions& options, std::string_view origin, std::string_view host);

// Counts a connection from `address`; the refusal's sentence, or empty when it is within the
// limit (the connection is counted either way, and released with ReleaseConnection).
std::string CountConnection(ServerState& state, const std::string& address);
void ReleaseConnection(ServerState& state, const std::string& address);

// Why `address` may not make a room now (with computer players: `bots`), or empty.
std::string RoomRefusal(ServerState& state, const std::string& address, bool bots,
                        std::chrono::steady_clock::time_point now);
void CountRoom(ServerState& state, const std::string& address, bool bots,
               std::chrono::steady_clock::time_point now);
void ReleaseRoom(ServerState& state, const std::string& address, bool bots);
// A room made without computer players that the owner seats one in becomes a room with them, and
// counts among the rooms with computer players of the owner's address until its last one leaves:
// why it may not, or empty. The caller holds state.mutex.
std::string BotRoomRefusal(ServerState& state, const std::string& address);
void CountBotRoom(ServerState& state, const std::string& address);
void ReleaseBotRoom(ServerState& state, const std::string& address);

// Raises the descriptor limit to its hard limit where it may, and lowers the connections and
// rooms in all so that they fit in it; a log line says what they are.
void FitDescriptorLimit(Limits& limits);

}  // namespace net::server
