// The HTTP/1.1 server: a route table by path, an accept loop, and one thread
// per connection with keep-alive and no time limits (a solve may take long).
// Handlers turn a request into a response and know nothing of sockets, so
// tests call them directly.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/http.hpp>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

namespace http = boost::beast::http;
using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;
using Handler = std::function<Response(const Request&)>;

// Paths are matched exactly, after the query is cut off and %XX sequences
// decoded; the entry "/" takes every path that no other entry matches.
class RouteTable {
 public:
  void add(std::string pattern, Handler handler);
  Response handle(const Request& request) const;

 private:
  struct Route {
    std::string pattern;
    Handler handler;
  };
  std::vector<Route> routes_;
};

// The request's path: target without its query, percent-decoded.
std::string requestPath(const Request& request);

// The one form of every error answer: the status, a plain-text content type,
// "nosniff", and the message followed by a line feed.
Response errorResponse(http::status status, std::string_view message);

// Serves connections accepted on `acceptor` until accepting fails for good;
// returns that error's text. Each connection runs on a detached thread.
std::string serve(boost::asio::ip::tcp::acceptor& acceptor, const RouteTable& routes);

// Serves one connected socket until the client closes it or an error occurs.
void serveConnection(boost::asio::ip::tcp::socket socket, const RouteTable& routes);

}  // namespace velmora
