// The connection watch on real loopback sockets: a long handler is told when
// its client closes, whatever the client sent after its request, and nothing
// is written then; a client that waits, half-closed or not, or that
// pipelines a second request, gets every answer; a request whose client has
// gone before it is read never reaches its handler.
#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "http_server.hpp"

namespace velmora {
namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;
using namespace std::chrono_literals;

// A handler that works until its client is gone, for 10 s at most, or for
// `work` when that is shorter; it answers how it ended.
struct LongHandler {
  std::chrono::milliseconds work;
  std::atomic<int>* sawGone;
  Response operator()(const Request&, const std::atomic<bool>& clientGone) const {
    const auto end = std::chrono::steady_clock::now() + std::min<std::chrono::milliseconds>(work, 10s);
    while (std::chrono::steady_clock::now() < end) {
      if (clientGone) {
        ++*sawGone;
        return Response{http::status::service_unavailable, 11};
      }
      std::this_thread::sleep_for(1ms);
    }
    Response response{http::status::ok, 11};
    response.body() = "done";
    return response;
  }
};

// One server connection on a thread, and the client's end of it. The server
// starts reading at once, or when serve() is called.
class Connection {
 public:
  explicit Connection(const RouteTable& routes, bool startNow = true)
      : routes_(routes), acceptor_(io_, {net::ip::make_address("127.0.0.1"), 0}) {
    client_.connect(acceptor_.local_endpoint());
    acceptor_.accept(server_);
    if (startNow) serve();
  }
  ~Connection() {
    boost::system::error_code ec;
    client_.close(ec);
    if (thread_.joinable()) thread_.join();
  }
  void serve() {
    thread_ = std::thread([this] { serveConnection(std::move(server_), routes_); });
  }
  // Waits until the server has closed its end (its thread has ended).
  void waitServed() { thread_.join(); }
  void send(const std::string& text) { net::write(client_, net::buffer(text)); }
  // Everything the server sends until it closes.
  std::string readAll() {
    std::string data;
    boost::system::error_code ec;
    net::read(client_, net::dynamic_buffer(data), ec);
    return data;
  }
  tcp::socket& client() { return client_; }
  // Closes the client's socket as a program that leaves does.
  void leave() { client_.close(); }

 private:
  const RouteTable& routes_;
  net::io_context io_;
  tcp::acceptor acceptor_;
  tcp::socket client_{io_};
  tcp::socket server_{io_};
  std::thread thread_;
};

const char kSolve[] = "POST /api/solve HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 4\r\n\r\nnull";
// The same, asking the server to close the connection after its answer.
const char kSolveThenClose[] =
    "POST /api/solve HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 4\r\nConnection: close\r\n\r\nnull";

// However the client leaves, with nothing more sent or with stray bytes or a
// whole request after its body, the handler hears of it long before its end.
TEST(ConnectionWatch, ClientThatLeavesStopsTheHandler) {
  const struct {
    const char* what;
    std::string after;  // sent 100 ms into the request, before closing
  } cases[] = {
      {"nothing", ""},
      {"one stray byte", "x"},
      {"a pipelined request", "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::atomic<int> sawGone{0};
    RouteTable routes;
    routes.addWatched("/api/solve", LongHandler{10s, &sawGone});
    Connection connection(routes);
    connection.send(kSolve);
    std::this_thread::sleep_for(100ms);
    if (!c.after.empty()) connection.send(c.after);
    std::this_thread::sleep_for(50ms);
    const auto closed = std::chrono::steady_clock::now();
    connection.leave();
    connection.waitServed();
    EXPECT_EQ(sawGone, 1);
    EXPECT_LT(std::chrono::steady_clock::now() - closed, 5s) << "the handler ran on";
  }
}

// A client that shuts down its sending side after its request (nc -N) still
// waits: it gets interim answers, which HTTP/1.1 clients read past, then the
// whole answer.
TEST(ConnectionWatch, HalfClosedClientGetsTheWholeAnswer) {
  std::atomic<int> sawGone{0};
  RouteTable routes;
  routes.addWatched("/api/solve", LongHandler{1500ms, &sawGone});
  Connection connection(routes);
  connection.send(kSolve);
  connection.client().shutdown(tcp::socket::shutdown_send);
  const std::string answer = connection.readAll();
  EXPECT_EQ(answer.find("HTTP/1.1 100 Continue\r\n\r\n"), 0u) << answer;
  const std::size_t final = answer.find("HTTP/1.1 200 OK");
  ASSERT_NE(final, std::string::npos) << answer;
  EXPECT_EQ(answer.substr(0, final).find("200"), std::string::npos);
  EXPECT_EQ(answer.substr(answer.size() - 4), "done");
  EXPECT_EQ(sawGone, 0);
}

// The client sent its request and closed before the server read it: the
// handler never runs, and nothing is written.
TEST(ConnectionWatch, RequestWhoseClientLeftBeforeItsTurnIsNotHandled) {
  std::atomic<int> calls{0};
  RouteTable routes;
  routes.addWatched("/api/solve", [&calls](const Request&, const std::atomic<bool>&) {
    ++calls;
    return Response{http::status::ok, 11};
  });
  Connection connection(routes, false);
  connection.send(kSolve);
  connection.leave();
  std::this_thread::sleep_for(20ms);
  connection.serve();
  connection.waitServed();
  EXPECT_EQ(calls, 0);
}

TEST(ConnectionWatch, ClientThatWaitsGetsTheWholeAnswer) {
  std::atomic<int> sawGone{0};
  RouteTable routes;
  routes.addWatched("/api/solve", LongHandler{300ms, &sawGone});
  Connection connection(routes);
  connection.send(kSolveThenClose);
  const std::string answer = connection.readAll();
  EXPECT_EQ(answer.substr(0, 15), "HTTP/1.1 200 OK");
  EXPECT_EQ(answer.substr(answer.size() - 4), "done");
  EXPECT_EQ(sawGone, 0);
}

TEST(ConnectionWatch, PipelinedRequestsAreAllAnswered) {
  std::atomic<int> sawGone{0};
  RouteTable routes;
  routes.addWatched("/api/solve", LongHandler{200ms, &sawGone});
  Connection connection(routes);
  connection.send(kSolve);
  std::this_thread::sleep_for(60ms);  // the watch is looking by now
  connection.send(kSolveThenClose);
  const std::string answers = connection.readAll();
  EXPECT_EQ(answers.find("HTTP/1.1 200 OK"), 0u);
  EXPECT_NE(answers.find("HTTP/1.1 200 OK", 1), std::string::npos);
  EXPECT_EQ(sawGone, 0);
}

}  // namespace
}  // namespace velmora
