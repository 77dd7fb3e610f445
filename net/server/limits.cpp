/*
 * Decides how much one client address may use and keeps the counts behind those decisions.
 * ClientAddress settles which address a connection is charged to; the refusal functions compare
 * that address's entry in state.addresses with the limits and return a sentence, empty when
 * allowed. Counting is a separate step, and each count must be given back by its matching release
 * with the same address. Entries are dropped once they hold nothing. No function here takes a
 * lock, so callers must serialise their use of `state`.
 */
#include "net/server/limits.h"

#include <sys/resource.h>

#include <algorithm>
#include <boost/asio/ip/address.hpp>
#include <cctype>

#include "net/server/state.h"

namespace net::server {

namespace {

constexpr auto kMinute = std::chrono::minutes(1);
constexpr std::size_t kSpareDescriptors = 64;  // the log, the rooms folder, a room being made

// Gives one spelling per address, so that text comparison and map keys work: a v4 address mapped
// into v6 comes back as plain v4. Text that is no address gives an empty string.
std::string Canonical(std::string_view text) {
    boost::system::error_code error;
    const auto address = boost::asio::ip::make_address(std::string(text), error);
    if (error) return {};
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, address.to_v6())
            .to_string();
    return address.to_string();
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

bool SameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // tolower is undefined for negative values, which a plain char may hold, hence the
               // casts.
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Erases the entry only when nothing is counted and no room creation is remembered. References and
// iterators to the entry must not be used after this call.
void Forget(ServerState& state, const std::string& address) {
    const auto found = state.addresses.find(address);
    if (found == state.addresses.end()) return;
    const AddressUse& use = found->second;
    if (use.connections == 0 && use.rooms == 0 && use.botRooms == 0 && use.made.empty())
        state.addresses.erase(found);
}

std::string BotRoomsSentence(const Limits& limits) {
    return "your address has as many rooms with computer players open here as it may (" +
           std::to_string(limits.botRoomsPerAddress) + ")";
}

}  // namespace

LogBudget::LogBudget(double perMinute, double burst, std::string about)
    : rate{perMinute / 60, burst}, whose(std::move(about)) {}

bool LogBudget::Log(const std::string& text) {
    if (!rate.Take(std::chrono::steady_clock::now())) {
        ++suppressed;
        return false;
    }
    // The count of suppressed lines goes out first, so it stands in the log where the gap was.
    Flush();
    // Qualified because the member Log hides the free function of that name.
    server::Log(text);
    return true;
}

void LogBudget::Flush() {
    if (suppressed == 0) return;
    server::Log("… " + std::to_string(suppressed) + " more line" + (suppressed == 1 ? "" : "s") +
                (whose.empty() ? "" : " " + whose) + " suppressed");
    suppressed = 0;
}

bool TrustedProxy(const ServerOptions& options, const std::string& address) {
    // Compares text, so an address must be spelled exactly as in the options.
    return std::find(options.trustedProxies.begin(), options.trustedProxies.end(), address) !=
           options.trustedProxies.end();
}

std::string ClientAddress(const ServerOptions& options, const std::string& peer,
                          std::string_view forwardedFor) {
    // Anyone can send the header, so it counts only when the direct peer is a listed proxy.
    if (!TrustedProxy(options, peer)) return peer;
    // Each proxy appends the address it saw: the client's is the last one no trusted proxy
    // wrote. What comes before it is the client's own word and proves nothing.
    std::string client = peer;
    // Reads from the right. With a trusted peer and "X, C, Q", where Q is trusted too, `client`
    // becomes Q, then C, and the loop stops there; X is never looked at. If every entry is
    // trusted, the leftmost one is the result.
    while (!forwardedFor.empty()) {
        const std::size_t comma = forwardedFor.rfind(',');
        const std::string_view last =
            Trim(comma == std::string_view::npos ? forwardedFor : forwardedFor.substr(comma + 1));
        forwardedFor =
            comma == std::string_view::npos ? std::string_view{} : forwardedFor.substr(0, comma);
        const std::string address = Canonical(last);
        if (address.empty()) break;  // not an address: stop at what was proven
        client = address;
        if (!TrustedProxy(options, address)) break;
    }
    return client;
}

// "host:port" or "[v6]:port" without its port.
std::string_view WithoutPort(std::string_view host) {
    const std::size_t colon = host.rfind(':');
    // A colon before the closing bracket belongs to the v6 address, so "[v6]" stays whole while
    // "[v6]:80" loses its port.
    const std::size_t bracket = host.rfind(']');
    if (colon == std::string_view::npos || (bracket != std::string_view::npos && colon < bracket))
        return host;
    return host.substr(0, colon);
}

bool OriginAllowed(const ServerOptions& options, std::string_view origin, std::string_view host) {
    // Browsers name the origin when opening a WebSocket; other programs may send none, and are let
    // through.
    if (origin.empty()) return true;
    // A proxy in front may pass on the host without the port the page was served from.
    const bool portless = WithoutPort(host).size() == host.size();
    for (std::string_view scheme : {"http://", "https://"})
        if (!host.empty() && origin.starts_with(scheme)) {
            const std::string_view site = origin.substr(scheme.size());
            if (SameText(portless ? WithoutPort(site) : site, host)) return true;
        }
    for (const std::string& allowed : options.allowedOrigins)
        if (allowed == "*" || SameText(origin, allowed)) return true;
    return false;
}

std::string CountConnection(ServerState& state, const std::string& address) {
    AddressUse& use = state.addresses[address];
    // Counted before the check, so a refused connection is counted too and needs its
    // ReleaseConnection like the others. With a limit of 8 the ninth is refused; 0 means no limit.
    ++use.connections;
    const std::size_t limit = state.options.limits.connectionsPerAddress;
    if (limit != 0 && use.connections > limit)
        return "your address has " + std::to_string(limit) + " connections here, the most it may";
    return {};
}

void ReleaseConnection(ServerState& state, const std::string& address) {
    const auto found = state.addresses.find(address);
    if (found == state.addresses.end()) return;
    // The check keeps an unsigned count from wrapping round below zero.
    if (found->second.connections > 0) --found->second.connections;
    Forget(state, address);
}

std::string RoomRefusal(ServerState& state, const std::string& address, bool bots,
                        std::chrono::steady_clock::time_point now) {
    const Limits& limits = state.options.limits;
    // Unlike the limits per address, 0 here is no exemption: it refuses every room.
    if (state.rooms.size() >= limits.rooms)
        return "the server holds " + std::to_string(limits.rooms) + " rooms";
    AddressUse& use = state.addresses[address];
    // Times are added at the back in order, so the oldest is in front and the loop can stop at the
    // first one under a minute old.
    while (!use.made.empty() && now - use.made.front() >= kMinute)
        use.made.pop_front();
    std::string why;
    if (limits.roomsPerAddress != 0 && use.rooms >= limits.roomsPerAddress)
        why = "your address has " + std::to_string(limits.roomsPerAddress) +
              " rooms open here, the most it may";
    else if (bots && limits.botRoomsPerAddress != 0 && use.botRooms >= limits.botRoomsPerAddress)
        why = BotRoomsSentence(limits);
    else if (limits.roomsPerMinute != 0 && use.made.size() >= limits.roomsPerMinute)
        why = "your address made " + std::to_string(limits.roomsPerMinute) +
              " rooms in the last minute, the most it may; wait a little";
    // The lookup above may have created an empty entry; this removes it again. `use` is dead from
    // here on.
    Forget(state, address);
    return why;
}

// Call once the room really exists: RoomRefusal only asks and records nothing.
void CountRoom(ServerState& state, const std::string& address, bool bots,
               std::chrono::steady_clock::time_point now) {
    AddressUse& use = state.addresses[address];
    ++use.rooms;
    if (bots) ++use.botRooms;
    use.made.push_back(now);
}

void ReleaseRoom(ServerState& state, const std::string& address, bool bots) {
    const auto found = state.addresses.find(address);
    if (found == state.addresses.end()) return;
    if (found->second.rooms > 0) --found->second.rooms;
    // `bots` must say whether the room still holds a bot count; one already given back through
    // ReleaseBotRoom would otherwise be taken off twice.
    if (bots && found->second.botRooms > 0) --found->second.botRooms;
    const auto now = std::chrono::steady_clock::now();
    // Recent creation times survive the room, so opening and closing rooms quickly still meets the
    // limit per minute.
    while (!found->second.made.empty() && now - found->second.made.front() >= kMinute)
        found->second.made.pop_front();
    Forget(state, address);
}

std::string BotRoomRefusal(ServerState& state, const std::string& address) {
    const Limits& limits = state.options.limits;
    // Uses find rather than [], so that asking leaves no entry behind.
    const auto found = state.addresses.find(address);
    if (limits.botRoomsPerAddress == 0 || found == state.addresses.end() ||
        found->second.botRooms < limits.botRoomsPerAddress)
        return {};
    return BotRoomsSentence(limits);
}

void CountBotRoom(ServerState& state, const std::string& address) {
    // Raises the bot count alone; `rooms` and `made` stay as CountRoom left them.
    ++state.addresses[address].botRooms;
}

void ReleaseBotRoom(ServerState& state, const std::string& address) {
    const auto found = state.addresses.find(address);
    if (found == state.addresses.end()) return;
    if (found->second.botRooms > 0) --found->second.botRooms;
    Forget(state, address);
}

void FitDescriptorLimit(Limits& limits) {
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) != 0) return;
    // A process may raise its soft limit up to the hard one without privileges. If that fails, the
    // old soft limit is used.
    if (files.rlim_cur < files.rlim_max) {
        rlimit raised = files;
        raised.rlim_cur = files.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) files = raised;
    }
    const auto descriptors = static_cast<std::size_t>(
        std::min<rlim_t>(files.rlim_cur, rlim_t{1} << 24));  // RLIM_INFINITY counts as plenty
    // 1024 descriptors leave 960 usable; at 128 or fewer, half are kept back instead, so the
    // subtraction cannot wrap.
    const std::size_t usable =
        descriptors > 2 * kSpareDescriptors ? descriptors - kSpareDescriptors : descriptors / 2;
    if (limits.connections + limits.rooms > usable) {
        // Reckons one descriptor for each connection and each room. With 960 usable, 1000
        // connections and 300 rooms become 720 and 240: rooms get at most a quarter, connections
        // what remains.
        limits.rooms = std::min(limits.rooms, usable / 4);
        limits.connections = std::min(limits.connections, usable - limits.rooms);
    }
    Log("up to " + std::to_string(limits.connections) + " connections and " +
        std::to_string(limits.rooms) + " rooms (the descriptor limit is " +
        std::to_string(descriptors) + ")");
}

}  // namespace net::server
