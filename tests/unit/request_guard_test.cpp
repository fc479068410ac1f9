// Who may talk to the server: Host, absolute targets, Origin and
// Sec-Fetch-Site, decided before any route runs; called without a socket.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "http_server.hpp"
#include "platform.hpp"
#include "request_guard.hpp"

namespace velmora {
namespace {

// The port the server is taken to listen on; the hosts and origins below are judged against it.
constexpr unsigned short kPort = 8123;

// Letter case is ignored, but the port must be written exactly as the number or be left out with
// its colon. A leading zero, a bare colon, a trailing dot or space, or a user part each make the
// host foreign.
TEST(RequestGuard, OwnHostsAreTheLoopbackNamesWithThePortOrNone) {
  const std::pair<const char*, bool> cases[] = {
      {"127.0.0.1:8123", true},   {"127.0.0.1", true},        {"localhost:8123", true},
      {"LocalHost", true},        {"[::1]:8123", true},       {"[::1]", true},
      {"127.0.0.1:8124", false},  {"127.0.0.1:08123", false}, {"127.0.0.1:", false},
      {"localhost.:8123", false}, {"evil.example", false},    {"127.0.0.1.evil:8123", false},
      {"", false},                {"[::1]8123", false},       {"user@127.0.0.1:8123", false},
      {"127.0.0.1:8123 ", false},
  };
  for (const auto& [host, own] : cases) EXPECT_EQ(isOwnHost(host, kPort), own) << host;
}

// Unlike a Host, an origin must name the port here: without one it means port 80, which is another
// server. The scheme must be http, in any letter case, and even a trailing slash is refused.
TEST(RequestGuard, OwnOriginsAreThisServersHttpOrigins) {
  const std::pair<const char*, bool> cases[] = {
      {"http://127.0.0.1:8123", true},  {"http://LOCALHOST:8123", true},
      {"HTTP://[::1]:8123", true},      {"http://127.0.0.1", false},
      {"https://127.0.0.1:8123", false}, {"http://127.0.0.1:8124", false},
      {"null", false},                  {"http://evil.example:8123", false},
      {"http://127.0.0.1:8123/", false}, {"", false},
  };
  for (const auto& [origin, own] : cases) EXPECT_EQ(isOwnOrigin(origin, kPort), own) << origin;
  // On port 80 an origin has no port.
  EXPECT_TRUE(isOwnOrigin("http://localhost", 80));
}

struct GuardCase {
  const char* target;
  // A list of pairs rather than a map, so that a case can send the same header twice.
  std::vector<std::pair<const char*, const char*>> headers;
  int status;  // 0: served
};

TEST(RequestGuard, RefusesBeforeAnyRouteRuns) {
  // A missing or repeated Host gives 400, a foreign one 403. Origin and Sec-Fetch-Site count only
  // for paths under /api/, so /api itself is served by the root. /api/other has no route of its
  // own, yet a foreign origin is refused there too. For an absolute target, both the scheme and
  // the host it names must be this server's.
  const std::vector<GuardCase> cases = {
      {"/api/config", {{"Host", "127.0.0.1:8123"}}, 0},
      {"/api/config", {}, 400},
      {"/api/config", {{"Host", "127.0.0.1"}, {"Host", "127.0.0.1"}}, 400},
      {"/", {{"Host", "evil.example:8123"}}, 403},
      {"/api/solve", {{"Host", "localhost:8123"}, {"Origin", "null"}}, 403},
      {"/api/other", {{"Host", "localhost:8123"}, {"Origin", "http://localhost:9"}}, 403},
      {"/api/diagnose", {{"Host", "localhost"}, {"Sec-Fetch-Site", "cross-site"}}, 403},
      {"/api/solve", {{"Host", "localhost"}, {"Sec-Fetch-Site", "same-site"}}, 403},
      {"/api/solve", {{"Host", "localhost"}, {"Sec-Fetch-Site", "same-origin"}}, 0},
      {"/api/solve", {{"Host", "localhost"}, {"Origin", "http://localhost:8123"}}, 0},
      // The page and its files hold no data: a link from elsewhere may open them.
      {"/", {{"Host", "localhost"}, {"Origin", "null"}, {"Sec-Fetch-Site", "cross-site"}}, 0},
      {"/api", {{"Host", "localhost"}, {"Origin", "null"}}, 0},
      {"http://127.0.0.1:8123/api/config", {{"Host", "127.0.0.1:8123"}}, 0},
      {"http://evil.example/api/config", {{"Host", "127.0.0.1:8123"}}, 403},
      {"ftp://127.0.0.1:8123/api/config", {{"Host", "127.0.0.1:8123"}}, 403},
      {"http://127.0.0.1:8123/api/solve", {{"Host", "localhost"}, {"Origin", "null"}}, 403},
  };
  RouteTable routes;
  routes.setPort(kPort);
  // Shared by all handlers, so a single number shows whether any of them ran.
  int calls = 0;
  auto counted = [&calls](const Request&) {
    ++calls;
    return Response{http::status::ok, 11};
  };
  routes.add("/", counted);
  routes.add("/api/config", counted);
  // A watched handler also takes the flag that tells whether the client has left, so `counted`
  // does not fit here.
  routes.addWatched("/api/solve", [&calls](const Request&, const std::atomic<bool>&) {
    ++calls;
    return Response{http::status::ok, 11};
  });
  for (const GuardCase& c : cases) {
    Request request{http::verb::post, c.target, 11};
    // insert() keeps earlier fields of the same name, where set() would replace them and lose the
    // second Host.
    for (const auto& [name, value] : c.headers) request.insert(name, value);
    const int before = calls;
    const Response response = routes.handle(request);
    std::string what = c.target;
    for (const auto& [name, value] : c.headers) what += std::string(" ") + name + ": " + value;
    if (c.status == 0) {
      EXPECT_EQ(response.result_int(), 200) << what;
      EXPECT_EQ(calls, before + 1) << what;
    } else {
      EXPECT_EQ(response.result_int(), c.status) << what;
      // An unchanged count shows that the refusal came before the handler, not from it.
      EXPECT_EQ(calls, before) << what;
      EXPECT_EQ(response[http::field::content_type], "text/plain; charset=utf-8") << what;
      EXPECT_EQ(response["X-Content-Type-Options"], "nosniff") << what;
      // A refused request is not watched either, even when its target is the watched /api/solve.
      EXPECT_FALSE(routes.watches(request)) << what;
    }
  }
}

// Version 10 stands for HTTP/1.0, where a request without Host is served. A Host that is sent all
// the same is still checked.
TEST(RequestGuard, HttpOneZeroMayOmitHost) {
  RouteTable routes;
  routes.setPort(kPort);
  routes.add("/", [](const Request&) { return Response{http::status::ok, 10}; });
  Request request{http::verb::get, "/", 10};
  EXPECT_EQ(routes.handle(request).result_int(), 200);
  request.set(http::field::host, "evil.example");
  EXPECT_EQ(routes.handle(request).result_int(), 403);
}

// The watched handler gets the connection's own flag; a request whose flag
// is already up (its client left before its turn) never reaches it.
TEST(RouteTable, OnlyWatchedRoutesAreWatchedAndTheyGetTheFlag) {
  RouteTable routes;
  routes.setPort(kPort);
  routes.add("/", [](const Request&) { return Response{http::status::ok, 11}; });
  const std::atomic<bool> stays{false};
  routes.addWatched("/api/solve", [&stays](const Request&, const std::atomic<bool>& clientGone) {
    // The status carries the answer out: accepted when the handler was given the very object
    // passed to handle(), ok when it was given another. Comparing addresses tells the two apart
    // even though both flags are false.
    return Response{&clientGone == &stays ? http::status::accepted : http::status::ok, 11};
  });
  Request solve{http::verb::post, "/api/solve", 11};
  solve.set(http::field::host, "localhost");
  // The trailing slash makes this a different path, which falls to the root and is therefore not
  // watched.
  Request page{http::verb::get, "/api/solve/", 11};
  page.set(http::field::host, "localhost");
  EXPECT_TRUE(routes.watches(solve));
  EXPECT_FALSE(routes.watches(page));
  EXPECT_EQ(routes.handle(solve, stays).result(), http::status::accepted);
  // Without a flag from the caller the handler still runs, with a flag that is not `stays`.
  EXPECT_EQ(routes.handle(solve).result(), http::status::ok);
  const std::atomic<bool> gone{true};
  EXPECT_EQ(routes.handle(solve, gone).result(), http::status::service_unavailable);
}

// Every numbered insert takes the same text, whatever its number, and a format such as !s! after
// it is dropped; %12 is read as one number. %% and %. give the bare character, %n gives a space,
// and %0 ends the message. A lone % at the end stays, as do line ends already in the text.
TEST(SystemMessages, PlaceholdersAreFilledOrDropped) {
  // The inner pair is the message and the text to insert; the outer second is the result.
  const std::pair<std::pair<const char*, const char*>, const char*> cases[] = {
      {{"Mauvais format EXE pour %1.", "chrome.exe"}, "Mauvais format EXE pour chrome.exe."},
      {{"Bad EXE format for %1.", ""}, "Bad EXE format for ."},
      {{"%1 is not %2!s! or %12.", "x"}, "x is not x or x."},
      {{"100%% done%.%nNext%0 never shown", ""}, "100% done. Next"},
      {{"Access is denied.\r\n", "f"}, "Access is denied.\r\n"},
      {{"trailing %", "f"}, "trailing %"},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(fillMessageInserts(input.first, input.second), expected) << input.first;
  }
}

}  // namespace
}  // namespace velmora
