// The HTTP/1.1 server: a route table by path, an accept loop, and one thread
// per connection with keep-alive. A handler may run as long as it needs (a
// solve may take long); a client may not take minutes to send its request,
// and the open connections are bounded (ServerLimits).
// Handlers turn a request into a response and know nothing of sockets, so
// tests call them directly. Every request must first pass the checks of
// request_guard.hpp (it must name this server, and reach /api/ only from the
// server's own page or from outside any browser).
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/http.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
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

// Added to every answer, whatever its status: no page may show this server's
// pages in a frame (where a page of another site could lead the user's clicks
// to them), and a page of the server loads nothing from anywhere else. The
// page's own script and style are inline, handlers (onclick) included, hence
// 'unsafe-inline'; the favicon is a data: URL.
constexpr std::string_view kContentSecurityPolicy =
    "default-src 'none'; script-src 'self' 'unsafe-inline'; style-src 'self' 'unsafe-inline'; "
    "font-src 'self'; img-src 'self' data:; connect-src 'self'; form-action 'self'; "
    "base-uri 'none'; frame-ancestors 'none'";

// What a client may hold of the server. A page opens a few connections and
// sends each request at once, so it never meets these bounds.
struct ServerLimits {
  // Open connections at most; when one more arrives, the connection that has
  // waited longest for its client's next request is closed (when all run a
  // handler, none is, and the newcomer is served all the same).
  std::size_t maxConnections = 256;
  // From the connection's start or its last answer, the time the client has
  // to send the next request whole (header and body); and the time it has to
  // take an answer. Past it the connection is closed.
  std::chrono::milliseconds requestTime = std::chrono::minutes(3);
};

// The open connections: which wait for their client, since when, and which
// run a handler. Closes those past their time and, when there are too many,
// the one that has waited longest. Shared by the accept loop, a timer and
// the connections' threads.
class ConnectionTable {
 public:
  using Clock = std::chrono::steady_clock;
  explicit ConnectionTable(const ServerLimits& limits) : limits_(limits) {}

  struct Entry {
    std::uintptr_t socket;
    Clock::time_point waitingSince;
    bool waiting = true;
    bool cut = false;
  };
  using Id = std::list<Entry>::iterator;

  // Enters a connection just accepted, waiting for its first request; when
  // the table is full, first closes the one waiting longest. Returns its id.
  Id enter(std::uintptr_t socket);
  // The client now owes a request (or is taking an answer), from now on.
  void waitFor(Id id);
  // A handler runs: nothing is owed by the client.
  void work(Id id);
  // Removes a connection; called before its socket is closed.
  void leave(Id id);
  // Closes the connections whose client is past its time at `now`.
  void cutOverdue(Clock::time_point now);
  // Closes the connection that has waited longest; false when none waits.
  bool cutLongestWaiting();

 private:
  bool cutLongestWaitingLocked();

  const ServerLimits limits_;
  std::mutex mutex_;
  std::list<Entry> entries_;
  std::size_t cut_ = 0;  // entries cut but not yet left
};

// A connection's place in a ConnectionTable, or in none (tests).
struct ConnectionTicket {
  std::shared_ptr<ConnectionTable> table;
  ConnectionTable::Id id;
};

// Serves connections accepted on `acceptor` until accepting fails for good;
// returns that error's text. Each connection runs on a detached thread.
std::string serve(boost::asio::ip::tcp::acceptor& acceptor, const RouteTable& routes,
                  const ServerLimits& limits = {});

// Serves one connected socket until the client closes it or an error occurs,
// keeping its entry in `ticket`'s table up to date.
void serveConnection(boost::asio::ip::tcp::socket socket, const RouteTable& routes,
                     ConnectionTicket ticket = {});

}  // namespace velmora
