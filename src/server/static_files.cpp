/*
 * Serves the page tree from the table that embeddedFiles() returns. serveStatic turns the request
 * path into a table path, looks it up and builds the answer from the entry's bytes.
 */
#include "static_files.hpp"

#include <string_view>

namespace velmora {

namespace {

// Matches the whole path, case included; the result points into the table, and null means no such
// file.
const EmbeddedFile* findFile(std::string_view path) {
  for (const EmbeddedFile& file : embeddedFiles()) {
    if (path == file.path) return &file;
  }
  return nullptr;
}

std::string_view contentType(std::string_view path) {
  auto endsWith = [&](std::string_view suffix) {
    return path.size() >= suffix.size() && path.substr(path.size() - suffix.size()) == suffix;
  };
  if (endsWith(".html")) return "text/html; charset=utf-8";
  if (endsWith(".js")) return "text/javascript; charset=utf-8";
  if (endsWith(".woff2")) return "font/woff2";
  if (endsWith(".css")) return "text/css; charset=utf-8";
  return "application/octet-stream";
}

}  // namespace

std::string checkFrontend() {
  if (!findFile("/index.html")) return "open frontend/index.html: file does not exist";
  return "";
}

Response serveStatic(const Request& request) {
  std::string path = requestPath(request);
  // Must come before "/" is mapped to "/index.html" below, or "/" would redirect to itself
  // endlessly.
  if (path == "/index.html") {
    Response response{http::status::moved_permanently, 11};
    response.set(http::field::location, "./");
    return response;
  }
  if (path == "/") path = "/index.html";
  // The user guide, linked from the page.
  if (path == "/guide") path = "/guide.html";
  const EmbeddedFile* file = findFile(path);
  if (!file) return errorResponse(http::status::not_found, "404 page not found");
  Response response{http::status::ok, 11};
  response.set(http::field::content_type, contentType(path));
  // The page changes with the executable: let the browser check each time.
  response.set(http::field::cache_control, "no-cache");
  // The size is passed explicitly because font data may hold zero bytes, which would end a C
  // string early.
  response.body().assign(reinterpret_cast<const char*>(file->data), file->size);
  return response;
}

}  // namespace velmora
