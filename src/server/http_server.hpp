// The HTTP/1.1 server: a route table by path, an accept loop, and one thread
// per connection with keep-alive and no time limits (a solve may take long).
// Handlers turn a request into a response and know nothing of sockets, so
// tests call them directly. Every request must first pass the checks of
// request_guard.hpp (it must name this server, and reach /api/ only from the
// server's own page or from outside any browser).
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/http.hpp>

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

namespace http = boost::beast::http;
using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;
using Handler = std::function<Response(const Request&)>;
// A handler that may run long (a solve): while it runs the server watches the
// connection and raises `clientGone` when the client closes it. The handler
// should then stop soon; its answer is not written.
using WatchedHandler =
    std::function<Response(const Request&, const std::atomic<bool>& clientGone)>;

// Paths are matched exactly, after the query is cut off and %XX sequences
// decoded; the entry "/" takes every path that no other entry matches. Before
// any route, a request that does not name the server at `port` (Host, an
// absolute target) or that reaches /api/ from another site is refused
// (request_guard.hpp).
class RouteTable {
 public:
  // The port the server listens on, which Host and Origin must name.
  void setPort(unsigned short port) { port_ = port; }
  void add(std::string pattern, Handler handler);
  void addWatched(std::string pattern, WatchedHandler handler);

  // Whether `request` goes to a watched handler, so that its connection must
  // be watched while it runs.
  bool watches(const Request& request) const;
  Response handle(const Request& request, const std::atomic<bool>& clientGone) const;
  // The same for a client that never goes away.
  Response handle(const Request& request) const;

 private:
  struct Route {
    std::string pattern;
    WatchedHandler handler;
    bool watched;
  };
  const Route* find(const std::string& path) const;

  unsigned short port_ = 0;
  std::vector<Route> routes_;
};

// The request's path: target without its query, percent-decoded. An
// absolute target ("http://127.0.0.1:8080/api/config") gives its path part.
std::string requestPath(const Request& request);

// An absolute-form target split up: "http", "127.0.0.1:8080" and the rest
// from the path on ("/api/config?x", or "" when there is none).
struct AbsoluteTarget {
  std::string_view scheme;
  std::string_view authority;
  std::string_view rest;
};
std::optional<AbsoluteTarget> absoluteTarget(std::string_view target);

// The one form of every error answer: the status, a plain-text content type,
// "nosniff", and the message followed by a line feed.
Response errorResponse(http::status status, std::string_view message);

// The most bytes read ahead of the parser: a header (8 KiB at most) or a
// chunk's size line with its extensions must fit, else the request is 400
// and the connection closes. Bodies stream through it.
constexpr std::size_t kMaxUnparsedBytes = 8 * 1024;

// Serves connections accepted on `acceptor` until accepting fails for good;
// returns that error's text. Each connection runs on a detached thread.
std::string serve(boost::asio::ip::tcp::acceptor& acceptor, const RouteTable& routes);

// Serves one connected socket until the client closes it or an error occurs.
void serveConnection(boost::asio::ip::tcp::socket socket, const RouteTable& routes);

}  // namespace velmora
