/*
 * Runs the HTTP side of the program on blocking sockets, with one detached thread per connection.
 * The accept loop enters each socket in a shared connection table and starts a thread, which reads
 * a request, asks the route table for an answer and writes it, until the connection ends. The
 * table knows which connections are waiting for their client, so that a timer thread can cut
 * overdue ones and the accept loop can make room. A cut entry stays in the table until its own
 * connection leaves, which must happen before that connection closes its socket.
 */
#include "http_server.hpp"

#include <boost/asio/buffer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <limits>
#include <memory>
#include <thread>
#include <utility>

#include "connection_watch.hpp"
#include "json_read.hpp"
#include "platform.hpp"
#include "request_guard.hpp"

namespace velmora {

namespace {

// A solve recurses once per class; a generous stack keeps deep requests safe
// on every system (Windows would give a thread only 1 MiB).
constexpr std::size_t kConnectionStack = 64 * 1024 * 1024;

// The -1 for anything but a hex digit lets the caller keep a broken escape as it stands.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isSchemeChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '+' || c == '-' || c == '.';
}

// Pages from other sites are refused without a word each time: one line a
// minute at most says it happens, so that they cannot flood the console.
void reportForeignRefusal() {
  using Clock = std::chrono::steady_clock;
  // Starting at the lowest value lets the first refusal be reported at once.
  static std::atomic<Clock::rep> nextReport{std::numeric_limits<Clock::rep>::min()};
  const Clock::rep now = Clock::now().time_since_epoch().count();
  Clock::rep next = nextReport.load();
  if (now < next) return;
  const Clock::rep minute =
      std::chrono::duration_cast<Clock::duration>(std::chrono::minutes(1)).count();
  // Several threads may have read the same `next`; the exchange succeeds for one of them, and the
  // others return without printing.
  if (!nextReport.compare_exchange_strong(next, now + minute)) return;  // another thread reports
  consoleWrite(
      "Refused requests from a foreign site or host name (reported at most once a minute)\n");
}

// The connection as the request reader sees it: first what the watch read
// from the socket while the previous request was handled, then the socket.
class ConnectionStream {
 public:
  using executor_type = boost::asio::ip::tcp::socket::executor_type;
  // Only a reference is kept, so the socket must outlive the stream.
  explicit ConnectionStream(boost::asio::ip::tcp::socket& socket) : socket_(socket) {}
  executor_type get_executor() { return socket_.get_executor(); }

  // Where the watch appends what it reads; read from before the socket.
  std::string& readAhead() {
    // Bytes already consumed are dropped first, so that unread ones stay in front of whatever the
    // watch appends. The string is not locked: the stream must not be read until the watch has
    // ended.
    readAhead_.erase(0, readAheadUsed_);
    readAheadUsed_ = 0;
    return readAhead_;
  }

  template <typename Buffers>
  std::size_t read_some(const Buffers& buffers, boost::system::error_code& ec) {
    // Kept bytes arrived before anything still on the socket, so they go out first. A short read
    // is fine here, as the reader calls again when it needs more.
    if (readAheadUsed_ < readAhead_.size()) {
      ec = {};
      const std::size_t n = boost::asio::buffer_copy(
          buffers, boost::asio::buffer(readAhead_.data() + readAheadUsed_,
                                       readAhead_.size() - readAheadUsed_));
      readAheadUsed_ += n;
      return n;
    }
    return socket_.read_some(buffers, ec);
  }
  template <typename Buffers>
  std::size_t read_some(const Buffers& buffers) {
    // Beast asks a synchronous stream for both forms, one that reports through an error code and
    // one that throws.
    boost::system::error_code ec;
    const std::size_t n = read_some(buffers, ec);
    if (ec) throw boost::system::system_error(ec);
    return n;
  }
  template <typename Buffers>
  std::size_t write_some(const Buffers& buffers, boost::system::error_code& ec) {
    return socket_.write_some(buffers, ec);
  }
  template <typename Buffers>
  std::size_t write_some(const Buffers& buffers) {
    return socket_.write_some(buffers);
  }

 private:
  boost::asio::ip::tcp::socket& socket_;
  std::string readAhead_;
  std::size_t readAheadUsed_ = 0;
};

// The client's place in the connection table, kept up to date; no table in
// tests that serve one connection alone.
class TableSeat {
 public:
  explicit TableSeat(ConnectionTicket ticket) : ticket_(std::move(ticket)) {}
  ~TableSeat() { leave(); }
  void waitFor() {
    if (ticket_.table) ticket_.table->waitFor(ticket_.id);
  }
  void work() {
    if (ticket_.table) ticket_.table->work(ticket_.id);
  }
  // Dropping the table pointer makes a second call do nothing. That matters because
  // serveConnection leaves explicitly and the destructor then calls this again.
  void leave() {
    if (ticket_.table) ticket_.table->leave(ticket_.id);
    ticket_.table.reset();
  }

 private:
  ConnectionTicket ticket_;
};

void addSecurityHeaders(Response& response) {
  response.set("Content-Security-Policy", kContentSecurityPolicy);
  response.set("X-Frame-Options", "DENY");
}

}  // namespace

// Entries already cut are on their way out and do not count: with a limit of 100, 100 entries of
// which 3 are cut leave room for the newcomer. If no entry is waiting, nothing can be cut and the
// newcomer is entered all the same.
ConnectionTable::Id ConnectionTable::enter(std::uintptr_t socket) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (entries_.size() - cut_ >= limits_.maxConnections) cutLongestWaitingLocked();
  entries_.push_front(Entry{socket, Clock::now()});
  // The id is the entry's own position, so that leave() can erase it without a search; it must not
  // be used after that.
  return entries_.begin();
}

void ConnectionTable::waitFor(Id id) {
  std::lock_guard<std::mutex> lock(mutex_);
  id->waiting = true;
  // The clock restarts at each call, so the limit applies to one wait for the client and not to
  // the connection's whole life.
  id->waitingSince = Clock::now();
}

void ConnectionTable::work(Id id) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Neither way of cutting touches an entry that is not waiting, so a long solve is not ended for
  // its length.
  id->waiting = false;
}

void ConnectionTable::leave(Id id) {
  std::lock_guard<std::mutex> lock(mutex_);
  // `cut_` counts only entries still in the table; enter() subtracts it from the size, so the two
  // must stay in step.
  if (id->cut) --cut_;
  entries_.erase(id);
}

void ConnectionTable::cutOverdue(Clock::time_point now) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (Entry& entry : entries_) {
    // A wait of exactly the allowed time still passes. The `cut` test keeps an entry from being
    // cut and counted again on the next tick.
    if (entry.waiting && !entry.cut && now - entry.waitingSince > limits_.requestTime) {
      // Done under the lock: a connection has to pass through leave(), which takes the same lock,
      // before it closes its socket, so the handle still belongs to this entry.
      cutConnection(entry.socket);
      entry.cut = true;
      ++cut_;
    }
  }
}

bool ConnectionTable::cutLongestWaiting() {
  std::lock_guard<std::mutex> lock(mutex_);
  return cutLongestWaitingLocked();
}

// The caller must hold `mutex_`. The entry with the earliest `waitingSince` is chosen by a full
// scan, and false means that no uncut entry was waiting.
bool ConnectionTable::cutLongestWaitingLocked() {
  Entry* longest = nullptr;
  for (Entry& entry : entries_) {
    if (entry.waiting && !entry.cut &&
        (longest == nullptr || entry.waitingSince < longest->waitingSince)) {
      longest = &entry;
    }
  }
  if (longest == nullptr) return false;
  cutConnection(longest->socket);
  longest->cut = true;
  ++cut_;
  return true;
}

std::optional<AbsoluteTarget> absoluteTarget(std::string_view target) {
  const std::size_t colon = target.find("://");
  if (colon == 0 || colon == std::string_view::npos) return std::nullopt;
  // A slash or question mark before the "://" fails this test, so a plain path with a whole
  // address in its query is not taken for an absolute target.
  for (std::size_t i = 0; i < colon; ++i) {
    if (!isSchemeChar(target[i])) return std::nullopt;
  }
  const std::string_view afterScheme = target.substr(colon + 3);
  const std::size_t end = afterScheme.find_first_of("/?#");
  AbsoluteTarget parts;
  parts.scheme = target.substr(0, colon);
  parts.authority = afterScheme.substr(0, end);
  parts.rest = end == std::string_view::npos ? std::string_view() : afterScheme.substr(end);
  return parts;
}

std::string requestPath(const Request& request) {
  std::string_view target = request.target();
  if (auto absolute = absoluteTarget(target)) {
    target = absolute->rest;
    // An absolute target may end right after the host or go straight on to a query; both mean the
    // root.
    if (target.empty() || target.front() != '/') return "/";
  }
  // The query is cut off before decoding, so an escaped question mark, "%3F", stays part of the
  // path.
  std::string_view raw = target.substr(0, target.find('?'));
  std::string path;
  path.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // "%41" gives 4 * 16 + 1 = 65, the letter A. Decoding runs once only: "%2541" becomes "%41"
    // and is not decoded again.
    if (raw[i] == '%' && i + 2 < raw.size()) {
      int hi = hexValue(raw[i + 1]);
      int lo = hexValue(raw[i + 2]);
      if (hi >= 0 && lo >= 0) {
        path.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    path.push_back(raw[i]);
  }
  return path;
}

void RouteTable::add(std::string pattern, Handler handler) {
  // The wrapper drops the flag, so that plain and watched handlers share one signature and
  // handle() can call either alike. Nothing here locks the routes, so they must all be added
  // before connections are served.
  routes_.push_back({std::move(pattern),
                     [handler = std::move(handler)](const Request& request,
                                                    const std::atomic<bool>&) {
                       return handler(request);
                     },
                     false});
}

void RouteTable::addWatched(std::string pattern, WatchedHandler handler) {
  routes_.push_back({std::move(pattern), std::move(handler), true});
}

// Paths match exactly, and "/" also catches whatever no other pattern matches. It is only
// remembered during the scan, so its place among the routes does not matter.
const RouteTable::Route* RouteTable::find(const std::string& path) const {
  const Route* fallback = nullptr;
  for (const Route& route : routes_) {
    if (route.pattern == "/") fallback = &route;
    else if (route.pattern == path) return &route;
  }
  return fallback;
}

bool RouteTable::watches(const Request& request) const {
  // A request that will be refused runs no handler, so there is nothing to watch for. handle()
  // makes the same test again to get the refusal itself.
  if (refuseRequest(request, port_)) return false;
  const Route* route = find(requestPath(request));
  return route != nullptr && route->watched;
}

Response RouteTable::handle(const Request& request, const std::atomic<bool>& clientGone) const {
  if (std::optional<Response> refusal = refuseRequest(request, port_)) {
    if (isForeignRefusal(*refusal)) reportForeignRefusal();
    return std::move(*refusal);
  }
  const Route* route = find(requestPath(request));
  if (!route) return errorResponse(http::status::not_found, "404 page not found");
  // A request whose client left before its turn costs nothing more: nobody
  // would read its answer.
  if (route->watched && clientGone) {
    return errorResponse(http::status::service_unavailable, "Stopped: the client went away");
  }
  return route->handler(request, clientGone);
}

Response RouteTable::handle(const Request& request) const {
  const std::atomic<bool> stays{false};
  return handle(request, stays);
}

Response errorResponse(http::status status, std::string_view message) {
  // 11 stands for HTTP/1.1; when the request could be read, serveConnection replaces it with the
  // client's own version.
  Response response{status, 11};
  response.set(http::field::content_type, "text/plain; charset=utf-8");
  response.set("X-Content-Type-Options", "nosniff");
  response.body().assign(message.data(), message.size());
  response.body().push_back('\n');
  return response;
}

void serveConnection(boost::asio::ip::tcp::socket socket, const RouteTable& routes,
                     ConnectionTicket ticket) {
  boost::beast::error_code ec;
  // Declared after the `socket` parameter, so it is destroyed before it: even when an exception
  // ends this function, the entry leaves the table before the socket closes.
  TableSeat seat(std::move(ticket));
  ConnectionStream stream(socket);
  // Bounded, so that an endless header or chunk-size line cannot fill memory.
  boost::beast::flat_buffer buffer{kMaxUnparsedBytes};
  for (;;) {
    seat.waitFor();
    // A parser serves one message only, while `buffer` and `stream` live across rounds because
    // they may already hold the start of the next request.
    http::request_parser<http::string_body> parser;
    parser.body_limit(kMaxBodyBytes);
    // Header and body are read in two steps, so that a client asking for leave to send its body
    // can be answered in between.
    http::read_header(stream, buffer, parser, ec);
    // The client closed between two requests, which is the ordinary end of a kept connection.
    if (ec == http::error::end_of_stream) break;
    if (!ec) {
      // Clients that announce a large body wait for this before sending it.
      auto expect = parser.get()[http::field::expect];
      if (boost::beast::iequals(expect, "100-continue")) {
        static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
        boost::asio::write(socket, boost::asio::buffer(kContinue, sizeof kContinue - 1), ec);
        if (ec) break;
      }
      http::read(stream, buffer, parser, ec);
    }
    Response response;
    bool keepAlive = false;
    bool refusedBody = false;
    if (ec == http::error::body_limit) {
      refusedBody = true;
      response = errorResponse(http::status::bad_request,
                               "Bad request: request body larger than 16 MiB");
    } else if (ec == http::error::end_of_stream || ec == boost::asio::error::eof ||
               ec == boost::asio::error::connection_reset ||
               ec == http::error::partial_message) {
      break;  // the client went away mid-request: nothing to answer
    } else if (ec == http::error::buffer_overflow || ec == http::error::header_limit) {
      refusedBody = true;
      response = errorResponse(http::status::bad_request,
                               "Bad request: header or chunk line longer than 8 KiB");
    } else if (ec) {
      // `keepAlive` is still false here: after a malformed request nobody can tell where the next
      // one would start, so the connection ends with this answer.
      response = errorResponse(http::status::bad_request, "Bad request: malformed HTTP request");
    } else {
      const Request& request = parser.get();
      std::atomic<bool> clientGone{false};
      // Must come before the handler, or the timer would count the solve as time spent waiting for
      // the client.
      seat.work();
      if (routes.watches(request)) {
        // The watch lives for this block alone. Its destructor joins the watching thread, so this
        // thread is the sole reader of the socket again before the next request is read.
        ConnectionWatch watch(socket.native_handle(), request.version() >= 11,
                              stream.readAhead(), clientGone);
        response = routes.handle(request, clientGone);
      } else {
        response = routes.handle(request, clientGone);
      }
      seat.waitFor();  // now for the client to take the answer
      // Nobody waits for this answer any more.
      if (clientGone) break;
      response.version(request.version());
      keepAlive = request.keep_alive();
      if (request.method() == http::verb::head) {
        addSecurityHeaders(response);
        // Headers as GET would send them, without the body.
        const auto size = response.body().size();
        response.body().clear();
        response.keep_alive(keepAlive);
        // The size is taken before the body is cleared and set by hand, since prepare_payload()
        // would announce the length of the emptied body.
        response.content_length(size);
        http::write(stream, response, ec);
        if (ec || !keepAlive) break;
        continue;
      }
    }
    addSecurityHeaders(response);
    response.keep_alive(keepAlive);
    response.prepare_payload();
    http::write(stream, response, ec);
    if (ec) break;
    // The answer's memory goes at once, not when the next request arrives.
    response = Response();
    if (!keepAlive) {
      if (refusedBody) {
        // The client may still be sending what we refused: read it to its end
        // (and drop it) so that closing does not reset the connection before
        // the client has read the answer.
        socket.shutdown(boost::asio::ip::tcp::socket::shutdown_send, ec);
        // The seat has been waiting since this round began, so cutOverdue() covers a client that
        // goes on sending without end.
        char sink[65536];
        for (;;) {
          socket.read_some(boost::asio::buffer(sink), ec);
          if (ec) break;
        }
      }
      break;
    }
  }
  // The place is given up before the socket closes: the system may hand the freed handle to a new
  // connection, which a late cut would then hit.
  seat.leave();
  socket.shutdown(boost::asio::ip::tcp::socket::shutdown_send, ec);
  socket.close(ec);
}

// Returns only when accepting fails for good, with the system's message. Connection threads are
// detached and hold `routes` by reference, so it must outlive them even after this returns.
std::string serve(boost::asio::ip::tcp::acceptor& acceptor, const RouteTable& routes,
                  const ServerLimits& limits) {
  // Shared, because connection threads may still need the table after serve() has returned.
  auto table = std::make_shared<ConnectionTable>(limits);
  // Closes the connections past their time, a few times per allowed time,
  // until serving ends.
  struct Timer {
    std::mutex mutex;
    std::condition_variable stopped;
    bool stop = false;
    std::thread thread;
    ~Timer() {
      {
        std::lock_guard<std::mutex> lock(mutex);
        // Set under the lock, so that the change cannot slip in between the timer thread's test
        // and its sleep and leave it waiting out another tick.
        stop = true;
      }
      stopped.notify_all();
      thread.join();
    }
  } timer;
  // An eighth of the allowed time, held between 10 ms and 5 s: 16 s gives 2 s, 80 s would give 10
  // s and is held to 5 s. An overdue connection thus overstays by about one tick.
  const auto tick = std::max<std::chrono::milliseconds>(
      std::chrono::milliseconds(10), std::min<std::chrono::milliseconds>(
                                         limits.requestTime / 8, std::chrono::seconds(5)));
  timer.thread = std::thread([&timer, table, tick] {
    std::unique_lock<std::mutex> lock(timer.mutex);
    // wait_for returns the predicate's value: false means that a tick has passed, true that
    // serving has ended.
    while (!timer.stopped.wait_for(lock, tick, [&timer] { return timer.stop; })) {
      table->cutOverdue(ConnectionTable::Clock::now());
    }
  });

  for (;;) {
    boost::beast::error_code ec;
    boost::asio::ip::tcp::socket socket{acceptor.get_executor()};
    acceptor.accept(socket, ec);
    if (ec) {
      // Running out of descriptors or a connection reset before accept are
      // passing troubles; anything else ends serving. Out of descriptors, the
      // connection waiting longest makes room.
      if (ec == boost::asio::error::no_descriptors) table->cutLongestWaiting();
      if (ec == boost::asio::error::connection_aborted ||
          ec == boost::asio::error::no_descriptors ||
          ec == boost::asio::error::no_buffer_space || ec == boost::asio::error::no_memory ||
          ec == boost::asio::error::interrupted || ec == boost::asio::error::try_again) {
        // The pause keeps a lasting shortage from spinning this loop and gives a cut connection's
        // thread time to release its descriptor.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      return ec.message();
    }
    ConnectionTicket ticket{table, table->enter(socket.native_handle())};
    // A socket can only be moved; holding it through a shared pointer keeps the lambda copyable.
    auto shared = std::make_shared<boost::asio::ip::tcp::socket>(std::move(socket));
    // A copy, because the thread moves its ticket away while `ticket` is still needed below if no
    // thread starts.
    auto held = std::make_shared<ConnectionTicket>(ticket);
    std::string err = startDetachedThread(
        [shared, held, &routes] {
          try {
            serveConnection(std::move(*shared), routes, std::move(*held));
          } catch (const std::exception& e) {
            // One request failing closes its own connection; the server goes on.
            consoleWrite(std::string("Connection closed after an internal error: ") + e.what() +
                         "\n");
          } catch (...) {
            consoleWrite("Connection closed after an internal error\n");
          }
        },
        kConnectionStack);
    if (!err.empty()) {
      // Without a thread there is no TableSeat to give the place back, so it is done here, before
      // `shared` lets go of the socket at the end of this round.
      table->leave(ticket.id);
      consoleWrite("Could not start a connection thread: " + err + "\n");
    }
  }
}

}  // namespace velmora
