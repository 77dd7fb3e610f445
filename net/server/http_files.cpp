/*
 * Answers one plain HTTP request per connection. AnswerFile chooses between the room directory, a
 * file named by the options' httpFile callback and a worded 404, while AnswerRefusal sends a
 * status and sentence chosen by its caller. Each path builds a complete response on the heap and
 * hands it to Write, which sends it, shuts the socket down and calls `done`. The request and
 * options are read only before the write starts, but `stream` must live until `done` has run.
 */
#include "net/server/http_files.h"

#include <memory>
#include <string_view>

namespace net::server {

namespace beast = boost::beast;
namespace http = beast::http;

namespace {

constexpr std::string_view kNotFound =
    "There is no such page here. A room's address is /ROOM, and a room's name is 1 to 32 "
    "letters, digits, _ or - (no dots, spaces or slashes).\n";

// A template because the body is either a string or an open file.
template <typename Response>
void Write(ClientStream& stream, const std::shared_ptr<Response>& response,
           std::function<void()> done) {
    http::async_write(stream, *response,
                      [&stream, response, done = std::move(done)](beast::error_code, std::size_t) {
                          beast::error_code ignored;
                          // This overload reports into `ignored` instead of throwing, as it would
                          // when the peer has already gone.
                          stream.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both,
                                                   ignored);
                          done();
                      });
}

// GET /rooms: the room directory, fresh at every request, readable by a page from anywhere.
void AnswerRooms(const ServerOptions& options, ClientStream& stream,
                 const http::request<http::string_body>& request, std::function<void()> done) {
    auto response = std::make_shared<http::response<http::string_body>>();
    response->version(request.version());
    response->keep_alive(false);
    response->result(http::status::ok);
    response->set(http::field::server, "brimvolt-server");
    response->set(http::field::content_type, "application/json");
    response->set(http::field::cache_control, "no-store");
    response->set(http::field::access_control_allow_origin, "*");
    // The listing is built for HEAD too, since Content-Length must be the size a GET would get.
    std::string body = options.roomsListing();
    response->content_length(body.size());
    if (request.method() == http::verb::get) response->body() = std::move(body);
    Write(stream, response, std::move(done));
}

}  // namespace

void AnswerFile(const ServerOptions& options, ClientStream& stream,
                const http::request<http::string_body>& request, std::function<void()> done) {
    const bool get = request.method() == http::verb::get;
    const std::string_view asked(request.target().data(), request.target().size());
    // The query is cut off before comparing, so "/rooms?x=1" is the directory and "/rooms/" is
    // not. Without a listing callback "/rooms" is looked up like any other target.
    if ((get || request.method() == http::verb::head) && options.roomsListing &&
        asked.substr(0, asked.find('?')) == "/rooms")
        return AnswerRooms(options, stream, request, std::move(done));
    // Keeps its default values when the method is neither GET nor HEAD, or when there is no
    // httpFile callback.
    HttpFile answer;
    if ((get || request.method() == http::verb::head) && options.httpFile) {
        const auto target = request.target();
        const auto encoding = request[http::field::accept_encoding];
        answer = options.httpFile(std::string_view(target.data(), target.size()),
                                  std::string_view(encoding.data(), encoding.size()));
    }
    http::file_body::value_type body;
    beast::error_code error;
    // A file the callback promised may still fail to open; `error` then turns the answer into the
    // 404 below.
    if (answer.status == 200) body.open(answer.file.c_str(), beast::file_mode::scan, error);
    if (answer.status != 200 || error) {
        // Said in words: a mistyped room's link shows what a room's name may be.
        auto response = std::make_shared<http::response<http::string_body>>();
        response->version(request.version());
        response->keep_alive(false);
        response->set(http::field::server, "brimvolt-server");
        response->result(http::status::not_found);
        response->set(http::field::content_type, "text/plain; charset=utf-8");
        if (get) response->body() = std::string(kNotFound);
        // Set by hand rather than taken from the body, which stays empty for HEAD.
        response->content_length(kNotFound.size());
        return Write(stream, response, std::move(done));
    }
    auto response = std::make_shared<http::response<http::file_body>>();
    response->version(request.version());
    response->keep_alive(false);
    response->set(http::field::server, "brimvolt-server");
    response->result(http::status::ok);
    // `set` replaces a field of the same name, so these headers can override the server field
    // above, but not the Content-Length set after them.
    for (const auto& [field, value] : answer.headers)
        response->set(field, value);
    // Taken before the body is moved into the response.
    const std::uint64_t size = body.size();
    if (get) response->body() = std::move(body);
    response->content_length(size);
    Write(stream, response, std::move(done));
}

void AnswerRefusal(ClientStream& stream, const http::request<http::string_body>& request,
                   http::status status, const std::string& sentence, std::function<void()> done) {
    auto response = std::make_shared<http::response<http::string_body>>(status, request.version());
    response->keep_alive(false);
    response->set(http::field::server, "brimvolt-server");
    response->set(http::field::content_type, "text/plain; charset=utf-8");
    response->body() = sentence + "\n";
    // Derives Content-Length from the body, so the body must be set first.
    response->prepare_payload();
    Write(stream, response, std::move(done));
}

}  // namespace net::server
