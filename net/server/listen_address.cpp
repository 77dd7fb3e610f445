// The address the server listens on, as --listen gives it.
#include <boost/asio/ip/address.hpp>
#include <cstdlib>

#include "net/server/server.h"

namespace net::server {

bool ParseListen(std::string_view text, ServerOptions& options, std::string& error) {
    std::string_view host = text;
    std::string_view port;
    bool portGiven = false;  // a colon after the address: then the port must follow it
    if (!text.empty() && text[0] == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos) {
            error = "--listen takes ADDR:PORT";
            return false;
        }
        // For `[::1]:80`, close is 4: the host is the 3 characters from 1, and the port starts at
        // close + 2, after the colon.
        host = text.substr(1, close - 1);
        if (close + 1 < text.size()) {
            if (text[close + 1] != ':') {
                error = "--listen takes ADDR:PORT";
                return false;
            }
            port = text.substr(close + 2);
            portGiven = true;
        }
    } else if (const std::size_t colon = text.rfind(':'); colon != std::string_view::npos) {
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
        portGiven = true;
    }
    boost::system::error_code bad;
    const std::string address = host.empty() ? "0.0.0.0" : std::string(host);
    boost::asio::ip::make_address(address, bad);
    if (bad) {
        error = "--listen takes a numeric address, not " + address;
        return false;
    }
    options.address = address;
    if (portGiven) {
        char* end = nullptr;
        const std::string digits(port);
        const unsigned long number = std::strtoul(digits.c_str(), &end, 10);
        // strtoul takes a sign and stops at the first character that is no digit, so both are
        // looked for here. A number too long for it comes back as ULONG_MAX and fails the 65535
        // bound.
        if (digits.empty() || *end != 0 || digits[0] == '-' || digits[0] == '+' || number > 65535) {
            error = "--listen takes a port from 0 to 65535";
            return false;
        }
        options.port = static_cast<std::uint16_t>(number);
    }
    return true;
}

}  // namespace net::server
