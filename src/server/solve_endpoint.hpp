// POST /api/solve: read the request, save it, solve it on this thread, answer
// every distinct allocation found (at most 50) with the too-many flag.
#pragma once

#include "http_server.hpp"

namespace velmora {

Response handleSolve(const Request& request);

}  // namespace velmora
