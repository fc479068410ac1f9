// The connection watch on real loopback sockets: a long handler is told when
// its client closes, and nothing is written then; a client that waits, or
// that pipelines a second request, gets every answer.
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

// One server connection on a thread, and the client's end of it.
class Connection {
 public:
  explicit Connection(const RouteTable& routes) : acceptor_(io_, {net::ip::make_address("127.0.0.1"), 0}) {
    client_.connect(acceptor_.local_endpoint());
    tcp::socket server{io_};
    acceptor_.accept(server);
    thread_ = std::thread([&routes, s = std::move(server)]() mutable {
      serveConnection(std::move(s), routes);
    });
  }
  ~Connection() {
    boost::system::error_code ec;
    client_.close(ec);
    thread_.join();
  }
  void send(const std::string& text) { net::write(client_, net::buffer(text)); }
  // Everything the server sends until it closes.
  std::string readAll() {
    std::string data;
    boost::system::error_code ec;
    net::read(client_, net::dynamic_buffer(data), ec);
    return data;
  }
  tcp::socket& client() { return client_; }

 private:
  net::io_context io_;
  tcp::acceptor acceptor_;
  tcp::socket client_{io_};
  std::thread thread_;
};

const char kSolve[] = "POST /api/solve HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 4\r\n\r\nnull";
// The same, asking the server to close the connection after its answer.
const char kSolveThenClose[] =
    "POST /api/solve HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 4\r\nConnection: close\r\n\r\nnull";

TEST(ConnectionWatch, ClientThatLeavesStopsTheHandlerAndGetsNoAnswer) {
  std::atomic<int> sawGone{0};
  RouteTable routes;
  routes.addWatched("/api/solve", LongHandler{10s, &sawGone});
  Connection connection(routes);
  connection.send(kSolve);
  std::this_thread::sleep_for(100ms);
  // Half-closed: the server sees the end of the request stream, and we can
  // still see whether it writes anything.
  connection.client().shutdown(tcp::socket::shutdown_send);
  EXPECT_EQ(connection.readAll(), "");
  EXPECT_EQ(sawGone, 1);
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
