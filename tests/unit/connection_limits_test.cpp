// What clients may hold of the server, on real loopback sockets with small
// limits: a connection whose client owes a request past its time is closed
// (idle, a header sent a byte at a time, a stalled body), one running a long
// handler is not; and one connection more than the bound closes the one that
// has waited longest, while the newcomer is served.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/socket.h>
#endif

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "http_server.hpp"

namespace velmora {
namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;
using namespace std::chrono_literals;

const char kGet[] = "GET /page HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

// Connection threads outlive a test's scope by a moment: the routes they
// read stay for the whole run.
const RouteTable& routes() {
  static const RouteTable* table = [] {
    auto* t = new RouteTable;
    t->add("/page", [](const Request&) {
      Response response{http::status::ok, 11};
      response.body() = "page";
      return response;
    });
    t->addWatched("/api/solve", [](const Request&, const std::atomic<bool>& clientGone) {
      for (int i = 0; i < 100 && !clientGone; ++i) std::this_thread::sleep_for(10ms);
      Response response{http::status::ok, 11};
      response.body() = "solved";
      return response;
    });
    return t;
  }();
  return *table;
}

// serve() on a thread with `limits`, and clients for it.
class Server {
 public:
  explicit Server(const ServerLimits& limits)
      : acceptor_(io_, {net::ip::make_address("127.0.0.1"), 0}),
        thread_([this, limits] { serve(acceptor_, routes(), limits); }) {}
  ~Server() {
    // Ends the accept() under way: a shutdown does on Linux, a close on
    // Windows.
#ifdef _WIN32
    boost::system::error_code ec;
    acceptor_.close(ec);
#else
    ::shutdown(acceptor_.native_handle(), SHUT_RDWR);
#endif
    thread_.join();
  }
  std::unique_ptr<tcp::socket> connect() {
    auto socket = std::make_unique<tcp::socket>(io_);
    socket->connect(acceptor_.local_endpoint());
    return socket;
  }

 private:
  net::io_context io_;
  tcp::acceptor acceptor_;
  std::thread thread_;
};

// Whether the server has closed `socket`: what it reads until the end, if the
// end comes within `wait`.
bool closedWithin(tcp::socket& socket, std::chrono::milliseconds wait, std::string* read = nullptr) {
  std::atomic<bool> ended{false};
  std::string data;
  std::thread reader([&] {
    boost::system::error_code ec;
    net::read(socket, net::dynamic_buffer(data), ec);
    ended = true;
  });
  const auto end = std::chrono::steady_clock::now() + wait;
  while (!ended && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
  const bool closed = ended;
  if (!closed) socket.shutdown(tcp::socket::shutdown_both);  // frees the reader
  reader.join();
  if (read) *read = data;
  return closed;
}

TEST(ConnectionLimits, ClientsPastTheirTimeAreClosedAHandlerIsNot) {
  Server server({16, 300ms});
  auto idle = server.connect();
  auto afterAnswer = server.connect();
  net::write(*afterAnswer, net::buffer(std::string(kGet)));
  auto slowHeader = server.connect();
  auto stalledBody = server.connect();
  net::write(*stalledBody, net::buffer(std::string(
      "POST /api/solve HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100\r\n\r\n{")));
  auto working = server.connect();
  net::write(*working, net::buffer(std::string(
      "POST /api/solve HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n")));
  // The header a byte every 50 ms: never idle long, never done.
  std::thread trickle([&] {
    const std::string header = "GET /page HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Pad: aaaaaaaaaaaaaaaa";
    boost::system::error_code ec;
    for (char c : header) {
      net::write(*slowHeader, net::buffer(&c, 1), ec);
      if (ec) return;
      std::this_thread::sleep_for(50ms);
    }
  });
  for (auto* socket : {idle.get(), afterAnswer.get(), slowHeader.get(), stalledBody.get()}) {
    std::string read;
    EXPECT_TRUE(closedWithin(*socket, 3s, &read));
    EXPECT_EQ(read.find("HTTP/1.1 200"), socket == afterAnswer.get() ? 0u : std::string::npos);
  }
  trickle.join();
  // The handler ran its whole second, past the time, and answered.
  std::string answer;
  net::read(*working, net::dynamic_buffer(answer), net::transfer_at_least(1));
  EXPECT_EQ(answer.substr(0, 15), "HTTP/1.1 200 OK");
}

TEST(ConnectionLimits, OneConnectionTooManyClosesTheOneWaitingLongest) {
  Server server({3, 60s});
  std::vector<std::unique_ptr<tcp::socket>> waiting;
  for (int i = 0; i < 3; ++i) {
    waiting.push_back(server.connect());
    std::this_thread::sleep_for(20ms);
  }
  // The second one is busy again: it is now the youngest waiting.
  net::write(*waiting[1], net::buffer(std::string(kGet)));
  std::string answer;
  net::read(*waiting[1], net::dynamic_buffer(answer), net::transfer_at_least(1));

  auto newcomer = server.connect();
  net::write(*newcomer, net::buffer(std::string(
      "GET /page HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")));
  std::string read;
  EXPECT_TRUE(closedWithin(*newcomer, 3s, &read));
  EXPECT_EQ(read.substr(0, 15), "HTTP/1.1 200 OK");
  EXPECT_TRUE(closedWithin(*waiting[0], 3s));
  EXPECT_FALSE(closedWithin(*waiting[2], 200ms));
  EXPECT_FALSE(closedWithin(*waiting[1], 200ms));
}

}  // namespace
}  // namespace velmora
