// POST /api/diagnose: read the request as /api/solve does, without saving it,
// and answer why it has no allocation and which single changes give one.
#pragma once

#include <atomic>

#include "http_server.hpp"

namespace velmora {

Response handleDiagnose(const Request& request);
// The same, ended early (its answer marked incomplete) when `stop` rises:
// the client has gone.
Response handleDiagnose(const Request& request, const std::atomic<bool>* stop);

}  // namespace velmora
