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
#include "net/server/state.h"

namespace net::server {

// Writes the answer to `request` on `stream`, shuts the socket down and calls `done`.
void AnswerFile(const ServerOptions& options, ClientStream& stream,
                const boost::beast::http::request<boost::beast::http::string_body>& request,
                std::function<void()> done);

// Answers `request` with `status` and `sentence` as its text, shuts the socket down and calls
// `done`: a refusal before any WebSocket.
void AnswerRefusal(ClientStream& stream,
                   const boost::beast::http::request<boost::beast::http::string_body>& request,
                   boost::beast::http::status status, const std::string& sentence,
                   std::function<void()> done);

}  // namespace net::server
