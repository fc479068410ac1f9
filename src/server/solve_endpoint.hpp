// POST /api/solve: read the request, save it, solve it on this thread, answer
// every distinct allocation found (at most 50) with the too-many flag. When
// `clientGone` is raised (the client closed the connection) the search stops
// and the answer, which nobody will read, says so.
#pragma once

#include <atomic>

#include "http_server.hpp"

namespace velmora {

Response handleSolve(const Request& request, const std::atomic<bool>& clientGone);

}  // namespace velmora
