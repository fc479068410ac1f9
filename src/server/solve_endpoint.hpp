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

// The most bytes an answer to a request form may have: far above what any
// school's request gives (tens of KiB), low enough that a request with huge
// names cannot make the server build an answer of gigabytes.
constexpr std::size_t kMaxAnswerBytes = 64 * 1024 * 1024;

// The most bytes an answer to `input` can take: every allocation kept (at
// most 50) with each teacher's name, levels and lines, every string at its
// longest escaped form. Answers of every endpoint that takes a request form
// stay below it.
double answerSizeBound(const InputData& input);

// The reading shared by the endpoints that take a request form: POST only,
// the JSON reading rules, then the size limits, that of the answer included.
// Fills `input` and returns nothing, or returns the error answer (405 or 400).
std::optional<Response> readFormRequest(const Request& request, InputData& input);

// 200 with the compact JSON of `answer`; 400 should it exceed
// kMaxAnswerBytes all the same, 500 should the writing fail.
template <typename Record>
Response jsonAnswer(const Record& answer);

Response handleSolve(const Request& request, const std::atomic<bool>& clientGone);

}  // namespace velmora
