// A plain HTTP GET or HEAD (no WebSocket upgrade) answered with a file of the site, or 404 with a
// sentence that says what a room's address is, and GET /rooms with the room directory; the
// connection closes after the answer.
#pragma once

// Boost 1.74's asio uses std::exchange without including <utility> under C++20.
#include <utility>

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <functional>

#include "net/server/server.h"

namespace net::server {

// Writes the answer to `request` on `stream`, shuts the socket down and calls `done`.
void AnswerFile(const ServerOptions& options, boost::beast::tcp_stream& stream,
                const boost::beast::http::request<boost::beast::http::string_body>& request,
                std::function<void()> done);

}  // namespace net::server
