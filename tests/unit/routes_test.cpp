// The route table and the static files, called without a socket.
#include <gtest/gtest.h>

#include "config_store.hpp"
#include "http_server.hpp"
#include "static_files.hpp"

namespace velmora {
namespace {

constexpr unsigned short kPort = 8123;

// An HTTP/1.1 request must carry one of the server's own hosts or the route table refuses it, so
// Host is filled in here.
Request makeRequest(std::string_view method, std::string_view target) {
  Request request;
  request.method_string(method);
  request.target(target);
  request.version(11);
  request.set(http::field::host, "127.0.0.1:8123");
  return request;
}

// An escape needs two hex digits: %2E becomes a dot, while %zz and the cut-off %4 stay as written.
TEST(RequestPath, CutsTheQueryAndDecodesEscapes) {
  EXPECT_EQ(requestPath(makeRequest("GET", "/api/config?x=1")), "/api/config");
  EXPECT_EQ(requestPath(makeRequest("GET", "/xlsx%2Efull.min.js")), "/xlsx.full.min.js");
  EXPECT_EQ(requestPath(makeRequest("GET", "/bad%zz%4")), "/bad%zz%4");
  // Absolute-form targets give their path; none at all is the root.
  EXPECT_EQ(requestPath(makeRequest("GET", "http://127.0.0.1:8123/api/config?x")), "/api/config");
  // The scheme is recognised in any letter case.
  EXPECT_EQ(requestPath(makeRequest("GET", "HTTP://localhost:8123")), "/");
  EXPECT_EQ(requestPath(makeRequest("GET", "http://localhost:8123?a=/b")), "/");
  // Only a target that begins with the scheme is absolute; further in, the same text is part of
  // the path.
  EXPECT_EQ(requestPath(makeRequest("GET", "/a/http://x/y")), "/a/http://x/y");
}

TEST(RouteTable, EndpointsMatchExactlyAndTheRootTakesTheRest) {
  RouteTable routes;
  routes.setPort(kPort);
  // Builds a handler that answers with its tag, so the body tells which route was chosen. Only the
  // pointer is kept, which is enough for string literals.
  auto tagged = [](const char* tag) {
    return [tag](const Request&) {
      Response response{http::status::ok, 11};
      response.body() = tag;
      return response;
    };
  };
  routes.add("/", tagged("static"));
  routes.add("/api/solve", tagged("solve"));
  routes.add("/api/config", tagged("config"));
  // The query is cut before matching, so /api/config?a still finds its route. A trailing slash, a
  // longer name or other letter case falls to the root.
  const std::pair<const char*, const char*> cases[] = {
      {"/", "static"},          {"/api/solve", "solve"},     {"/api/config?a", "config"},
      {"/api/solve/", "static"}, {"/api/configx", "static"}, {"/API/solve", "static"},
  };
  for (const auto& [target, tag] : cases) {
    EXPECT_EQ(routes.handle(makeRequest("GET", target)).body(), tag) << target;
  }
}

TEST(StaticFiles, ServesThePageTree) {
  // An empty string means the page's files were found; without them the checks below would mean
  // nothing.
  ASSERT_EQ(checkFrontend(), "");
  // The method plays no part: even DELETE gets the page.
  Response page = serveStatic(makeRequest("DELETE", "/"));
  EXPECT_EQ(page.result(), http::status::ok);
  EXPECT_EQ(page[http::field::content_type], "text/html; charset=utf-8");
  EXPECT_NE(page.body().find("<title>Velmora</title>"), std::string::npos);

  Response lib = serveStatic(makeRequest("GET", "/xlsx.full.min.js"));
  // The exact size in bytes shows that the library arrives whole.
  EXPECT_EQ(lib.body().size(), 881727u);

  Response redirect = serveStatic(makeRequest("GET", "/index.html"));
  EXPECT_EQ(redirect.result(), http::status::moved_permanently);
  EXPECT_EQ(redirect[http::field::location], "./");

  Response missing = serveStatic(makeRequest("GET", "/missing.css"));
  EXPECT_EQ(missing.result(), http::status::not_found);
  EXPECT_EQ(missing.body(), "404 page not found\n");
  EXPECT_EQ(missing["X-Content-Type-Options"], "nosniff");
}

TEST(ConfigStore, FileSitsBesideTheExecutable) {
  const std::string path = getConfigFilePath();
  // "/config.json" has 12 characters; on a shorter path the subtraction below would wrap around.
  ASSERT_GE(path.size(), 12u);
  EXPECT_EQ(path.substr(path.size() - 12), "/config.json");
  EXPECT_EQ(path.find("/./"), std::string::npos);
}

}  // namespace
}  // namespace velmora
