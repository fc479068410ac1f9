// POST /api/solve: read the request, save it, solve it on this thread, answer
// every distinct allocation found (at most 50) with the too-many flag. When
// `clientGone` is raised (the client closed the connection) the search stops
// and the answer, which nobody will read, says so.
#pragma once

#include <atomic>
#include <optional>
#include <string>

#include "http_server.hpp"
#include "records.hpp"

namespace velmora {

// The reading shared by the endpoints that take a request form: POST only,
// the JSON reading rules, then the size limits. Fills `input` and returns
// nothing, or returns the error answer (405 or 400).
std::optional<Response> readFormRequest(const Request& request, InputData& input);

// 200 with the compact JSON of `answer`, or 500 should the writing fail.
template <typename Record>
Response jsonAnswer(const Record& answer);

Response handleSolve(const Request& request, const std::atomic<bool>& clientGone);

}  // namespace velmora
