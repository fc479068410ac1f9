// POST /api/best?by=CRITERION: read the request as /api/solve does, without
// saving it, and answer the best 50 of all its distinct allocations by the
// criterion, with how many there are in all. When `clientGone` is raised the
// ranking stops and the answer, which nobody will read, says so.
#pragma once

#include <atomic>

#include "http_server.hpp"

namespace velmora {

Response handleBest(const Request& request, const std::atomic<bool>& clientGone);

}  // namespace velmora
