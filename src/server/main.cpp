// velmora: serves the page on a loopback port the system picks, opens a
// browser on it, and answers the page's configuration and solve requests.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <string>
#include <thread>

#include "best_endpoint.hpp"
#include "config_store.hpp"
#include "diagnose_endpoint.hpp"
#include "http_server.hpp"
#include "platform.hpp"
#include "solve_endpoint.hpp"
#include "static_files.hpp"

using namespace velmora;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

// Opens a listening socket on `address`:`port`; returns the error's text.
std::string listen(tcp::acceptor& acceptor, const char* address, unsigned short port) {
  boost::system::error_code ec;
  tcp::endpoint endpoint{net::ip::make_address(address), port};
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) {
#ifndef _WIN32
    // Lets a restarted server take 8080 back at once; on Windows this option
    // would let two servers share the port, so it is left off there.
    acceptor.set_option(net::socket_base::reuse_address(true), ec);
#endif
    acceptor.bind(endpoint, ec);
  }
  if (!ec) acceptor.listen(net::socket_base::max_listen_connections, ec);
  if (ec) {
    boost::system::error_code ignored;
    acceptor.close(ignored);
    return "listen tcp " + std::string(address) + ":" + std::to_string(port) + ": " +
           ec.message();
  }
  return "";
}

void browserTask(std::string url) {
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  consoleWrite("Opening browser...\n");
  std::string err = openBrowser(url);
  if (!err.empty()) {
    consoleWrite("Failed to open browser automatically: " + err + ". You can open " + url +
                 " manually.\n");
  }
}

}  // namespace

int main() {
  prepareProcess();
  // Many open connections must not stop the server from accepting the page's.
  raiseOpenFileLimit();
  std::string err = checkFrontend();
  if (!err.empty()) {
    consoleWrite("Error reading embedded frontend: " + err + "\n");
    return 1;
  }

  removeLeftoverSaves();

  RouteTable routes;
  routes.add("/", serveStatic);
  routes.addWatched("/api/solve", handleSolve);
  routes.add("/api/config", handleConfig);
  routes.addWatched("/api/diagnose", [](const Request& request, const std::atomic<bool>& clientGone) {
    return handleDiagnose(request, &clientGone);
  });
  routes.addWatched("/api/best", handleBest);

  net::io_context io;
  tcp::acceptor acceptor{io};
  std::string address;
  bool fallback = false;
  if (listen(acceptor, "127.0.0.1", 0).empty()) {
    address = "127.0.0.1:" + std::to_string(acceptor.local_endpoint().port());
  } else {
    consoleWrite("Warning: Could not bind to random port on 127.0.0.1, binding to :8080\n");
    // The fallback stays on the loopback interface: the endpoints write files
    // and must not be reachable from the school's network.
    address = "127.0.0.1:8080";
    fallback = true;
  }
  const std::string url = "http://" + address;
  consoleWrite("Server starting at " + url + "\n");

  std::thread(browserTask, url).detach();

  if (fallback) {
    err = listen(acceptor, "127.0.0.1", 8080);
    if (!err.empty()) {
      consoleWrite("Server error: " + err + "\n");
      return 0;
    }
  }
  boost::system::error_code portErr;
  routes.setPort(acceptor.local_endpoint(portErr).port());
  err = serve(acceptor, routes);
  consoleWrite("Server error: " + err + "\n");
  return 0;
}
