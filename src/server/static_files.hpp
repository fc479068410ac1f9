// The page tree served at "/": index.html, the user guide's page, the
// spreadsheet library and the Inter font files, compiled into the executable
// as byte arrays.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "http_server.hpp"

namespace velmora {

struct EmbeddedFile {
  const char* path;           // URL path, e.g. "/index.html"
  const unsigned char* data;  // the file's bytes
  std::size_t size;
};

// Generated at build time from frontend/ and node_modules/.
const std::vector<EmbeddedFile>& embeddedFiles();

// The page tree, opened once at start. Returns an empty string when it holds
// the page, else the error's text.
std::string checkFrontend();

// "/" answers index.html, "/guide" guide.html, "/index.html" redirects to
// "./", a known file is
// served with its content type, anything else is 404. Every method is
// answered as GET (HEAD gets the headers only, from the session loop).
Response serveStatic(const Request& request);

}  // namespace velmora
