// A WebSocket client for the network tests that sends what a well-made client never would: each
// line of standard input is one message ("!repeat N LINE" sends LINE N times at once, "!long N"
// a message of N letters, "!build" the hello's build id, "!ping N" N ping frames, "!frag N" a text
// frame that is not the message's last and then N empty continuation frames, "!sleep MS" waits,
// "!quit" leaves, "!drain MS" prints what comes for MS, then leaves). Prints
// every message the server sends, one a line, until the server closes the connection; exits 0 then,
// 1 when it cannot connect. RECEIVE-BUFFER shrinks the socket's receive buffer, so that a probe
// that stops reading holds little of its stream in the kernel.
//
// In the environment: WS_PROBE_FROM, a local address to connect from (127.0.0.N, another
// client's address on loopback); WS_PROBE_ORIGIN and WS_PROBE_FORWARDED, an Origin and an
// X-Forwarded-For header for the opening request.
//
//   ws_probe HOST PORT [RECEIVE-BUFFER] < lines
#include <utility>  // Boost 1.74's asio uses std::exchange without including it

#include <sys/socket.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "net/protocol.h"

namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = boost::asio::ip::tcp;

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::cerr << "usage: ws_probe HOST PORT [RECEIVE-BUFFER] < lines\n";
        return 2;
    }
    try {
        boost::asio::io_context ioc;
        tcp::resolver resolver(ioc);
        websocket::stream<tcp::socket> ws(ioc);
        const auto endpoints = resolver.resolve(argv[1], argv[2]);
        const char* from = std::getenv("WS_PROBE_FROM");
        if (argc == 4 || from != nullptr) {
            ws.next_layer().open(endpoints.begin()->endpoint().protocol());
            if (argc == 4)
                ws.next_layer().set_option(tcp::socket::receive_buffer_size(std::stoi(argv[3])));
            if (from != nullptr)
                ws.next_layer().bind(tcp::endpoint(boost::asio::ip::make_address(from), 0));
            ws.next_layer().connect(endpoints.begin()->endpoint());
        } else {
            boost::asio::connect(ws.next_layer(), endpoints);
        }
        ws.set_option(websocket::stream_base::decorator([](websocket::request_type& request) {
            if (const char* origin = std::getenv("WS_PROBE_ORIGIN"))
                request.set(boost::beast::http::field::origin, origin);
            if (const char* forwarded = std::getenv("WS_PROBE_FORWARDED"))
                request.set("X-Forwarded-For", forwarded);
        }));
        ws.handshake(std::string(argv[1]) + ":" + argv[2], "/");
        ws.text(true);
        std::string line;
        beast::error_code error;
        while (std::getline(std::cin, line)) {
            if (line == "!quit") return 0;
            if (line.starts_with("!drain ")) {
                const auto wait = std::chrono::milliseconds(std::stoi(line.substr(7)));
                const int fd = ws.next_layer().native_handle();
                std::thread([wait, fd] {
                    std::this_thread::sleep_for(wait);
                    ::shutdown(fd, SHUT_RDWR);  // the reads below end
                }).detach();
                break;
            }
            if (line.starts_with("!sleep ")) {
                std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(line.substr(7))));
                continue;
            }
            if (line.starts_with("!ping ")) {
                for (int i = std::stoi(line.substr(6)); i > 0 && !error; --i)
                    ws.ping({}, error);
                if (error) break;
                continue;
            }
            if (line.starts_with("!frag ")) {
                ws.write_some(false, boost::asio::buffer("x", 1), error);
                for (int i = std::stoi(line.substr(6)); i > 0 && !error; --i)
                    ws.write_some(false, boost::asio::const_buffer(), error);
                if (error) break;
                continue;
            }
            for (std::size_t at; (at = line.find("!build")) != std::string::npos;)
                line.replace(at, 6, net::BuildId());
            int times = 1;
            if (line.starts_with("!repeat ")) {
                const std::size_t space = line.find(' ', 8);
                times = std::stoi(line.substr(8, space - 8));
                line = line.substr(space + 1);
            } else if (line.starts_with("!long ")) {
                line = std::string(static_cast<std::size_t>(std::stoi(line.substr(6))), 'x');
            }
            for (int i = 0; i < times && !error; ++i)
                ws.write(boost::asio::buffer(line), error);
            if (error) break;
        }
        for (;;) {
            beast::flat_buffer buffer;
            ws.read(buffer, error);
            if (error) break;
            std::cout << beast::buffers_to_string(buffer.data()) << std::endl;
        }
    } catch (const std::exception& e) {
        std::cerr << "ws_probe: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
