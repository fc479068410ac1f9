#include "http_server.hpp"

#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>

#include <atomic>
#include <chrono>
#include <exception>
#include <limits>
#include <thread>
#include <memory>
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
  static std::atomic<Clock::rep> nextReport{std::numeric_limits<Clock::rep>::min()};
  const Clock::rep now = Clock::now().time_since_epoch().count();
  Clock::rep next = nextReport.load();
  if (now < next) return;
  const Clock::rep minute =
      std::chrono::duration_cast<Clock::duration>(std::chrono::minutes(1)).count();
  if (!nextReport.compare_exchange_strong(next, now + minute)) return;  // another thread reports
  consoleWrite(
      "Refused requests from a foreign site or host name (reported at most once a minute)\n");
}

}  // namespace

std::optional<AbsoluteTarget> absoluteTarget(std::string_view target) {
  const std::size_t colon = target.find("://");
  if (colon == 0 || colon == std::string_view::npos) return std::nullopt;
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
    if (target.empty() || target.front() != '/') return "/";
  }
  std::string_view raw = target.substr(0, target.find('?'));
  std::string path;
  path.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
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

const RouteTable::Route* RouteTable::find(const std::string& path) const {
  const Route* fallback = nullptr;
  for (const Route& route : routes_) {
    if (route.pattern == "/") fallback = &route;
    else if (route.pattern == path) return &route;
  }
  return fallback;
}

bool RouteTable::watches(const Request& request) const {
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
  return route->handler(request, clientGone);
}

Response RouteTable::handle(const Request& request) const {
  const std::atomic<bool> stays{false};
  return handle(request, stays);
}

Response errorResponse(http::status status, std::string_view message) {
  Response response{status, 11};
  response.set(http::field::content_type, "text/plain; charset=utf-8");
  response.set("X-Content-Type-Options", "nosniff");
  response.body().assign(message.data(), message.size());
  response.body().push_back('\n');
  return response;
}

void serveConnection(boost::asio::ip::tcp::socket socket, const RouteTable& routes) {
  boost::beast::error_code ec;
  // Bounded, so that an endless header or chunk-size line cannot fill memory.
  boost::beast::flat_buffer buffer{kMaxUnparsedBytes};
  for (;;) {
    http::request_parser<http::string_body> parser;
    parser.body_limit(kMaxBodyBytes);
    http::read_header(socket, buffer, parser, ec);
    if (ec == http::error::end_of_stream) break;
    if (!ec) {
      // Clients that announce a large body wait for this before sending it.
      auto expect = parser.get()[http::field::expect];
      if (boost::beast::iequals(expect, "100-continue")) {
        static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
        boost::asio::write(socket, boost::asio::buffer(kContinue, sizeof kContinue - 1), ec);
        if (ec) break;
      }
      http::read(socket, buffer, parser, ec);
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
      response = errorResponse(http::status::bad_request, "Bad request: malformed HTTP request");
    } else {
      const Request& request = parser.get();
      std::atomic<bool> clientGone{false};
      if (routes.watches(request)) {
        ConnectionWatch watch(socket.native_handle(), clientGone);
        response = routes.handle(request, clientGone);
      } else {
        response = routes.handle(request, clientGone);
      }
      // Nobody waits for this answer any more.
      if (clientGone) break;
      response.version(request.version());
      keepAlive = request.keep_alive();
      if (request.method() == http::verb::head) {
        // Headers as GET would send them, without the body.
        const auto size = response.body().size();
        response.body().clear();
        response.keep_alive(keepAlive);
        response.content_length(size);
        http::write(socket, response, ec);
        if (ec || !keepAlive) break;
        continue;
      }
    }
    response.keep_alive(keepAlive);
    response.prepare_payload();
    http::write(socket, response, ec);
    if (ec) break;
    if (!keepAlive) {
      if (refusedBody) {
        // The client may still be sending what we refused: read it to its end
        // (and drop it) so that closing does not reset the connection before
        // the client has read the answer.
        socket.shutdown(boost::asio::ip::tcp::socket::shutdown_send, ec);
        char sink[65536];
        for (;;) {
          socket.read_some(boost::asio::buffer(sink), ec);
          if (ec) break;
        }
      }
      break;
    }
  }
  socket.shutdown(boost::asio::ip::tcp::socket::shutdown_send, ec);
  socket.close(ec);
}

std::string serve(boost::asio::ip::tcp::acceptor& acceptor, const RouteTable& routes) {
  for (;;) {
    boost::beast::error_code ec;
    boost::asio::ip::tcp::socket socket{acceptor.get_executor()};
    acceptor.accept(socket, ec);
    if (ec) {
      // Running out of descriptors or a connection reset before accept are
      // passing troubles; anything else ends serving.
      if (ec == boost::asio::error::connection_aborted ||
          ec == boost::asio::error::no_descriptors ||
          ec == boost::asio::error::no_buffer_space || ec == boost::asio::error::no_memory ||
          ec == boost::asio::error::interrupted || ec == boost::asio::error::try_again) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      return ec.message();
    }
    auto shared = std::make_shared<boost::asio::ip::tcp::socket>(std::move(socket));
    std::string err = startDetachedThread(
        [shared, &routes] {
          try {
            serveConnection(std::move(*shared), routes);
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
      consoleWrite("Could not start a connection thread: " + err + "\n");
    }
  }
}

}  // namespace velmora
