#include "solve_endpoint.hpp"

#include "config_store.hpp"
#include "json_read.hpp"
#include "json_write.hpp"
#include "solve.hpp"

namespace velmora {

namespace {

// The longest a JSON string of `text` can be written: quotes, and six bytes
// for each byte that may be written \uXXXX.
double jsonStringBound(const std::string& text) {
  double bytes = 2;
  for (unsigned char c : text) {
    if (c < 0x20 || c == '<' || c == '>' || c == '&' || c == 0xE2) bytes += 6;
    else if (c == '"' || c == '\\') bytes += 2;
    else bytes += 1;
  }
  return bytes;
}

const std::string kAnswerTooLarge =
    "Bad request: the answer to this request could exceed 64 MiB; shorten its names";

}  // namespace

double answerSizeBound(const InputData& input) {
  // One allocation: each teacher's entry (its name as key and as value, the
  // hours, the brackets), for each level a place in its levels and a line of
  // whole classes, and for each class two lines of a shared class at most.
  double levels = 0;
  double classLines = 0;
  if (input.Structure) {
    for (const auto& [name, level] : *input.Structure) {
      const double levelName = jsonStringBound(name);
      levels += 2 * levelName + 80;
      if (level.Classes > 0) classLines += 2 * static_cast<double>(level.Classes) * (levelName + 60);
    }
  }
  double allocation = 16 + classLines;
  if (input.Teachers) {
    for (const TeacherConfig& teacher : *input.Teachers) {
      allocation += 2 * jsonStringBound(teacher.Name) + 80 + levels;
    }
  }
  constexpr double kMostAllocations = 50;
  return 64 + kMostAllocations * allocation;
}

std::optional<Response> readFormRequest(const Request& request, InputData& input) {
  if (request.method_string() != "POST") {
    return errorResponse(http::status::method_not_allowed, "Method not allowed");
  }
  std::string fault;
  if (!readInputData(request.body(), input, fault)) {
    return errorResponse(http::status::bad_request, "Bad request: " + fault);
  }
  // Refused before saving: such a request could not be prepared without
  // exhausting memory, and the page keeps its form anyway.
  fault = requestSizeFault(input);
  if (!fault.empty()) {
    return errorResponse(http::status::bad_request, "Bad request: " + fault);
  }
  if (answerSizeBound(input) > kMaxAnswerBytes) {
    return errorResponse(http::status::bad_request, kAnswerTooLarge);
  }
  return std::nullopt;
}

template <typename Record>
Response jsonAnswer(const Record& answer) {
  Response response{http::status::ok, 11};
  std::string err = writeCompact(answer, response.body());
  if (!err.empty()) {
    return errorResponse(http::status::internal_server_error, "Internal error: " + err);
  }
  if (response.body().size() > kMaxAnswerBytes) {
    return errorResponse(http::status::bad_request, kAnswerTooLarge);
  }
  response.set(http::field::content_type, "application/json");
  return response;
}
template Response jsonAnswer(const SolveResponse&);
template Response jsonAnswer(const DiagnoseResponse&);

Response handleSolve(const Request& request, const std::atomic<bool>& clientGone) {
  InputData input;
  if (auto refusal = readFormRequest(request, input)) return std::move(*refusal);
  // A client gone before the save's turn has its request neither saved nor
  // solved.
  const bool saved = saveConfig(input, clientGone);

  SolveResult result = saved ? Solve(input, &clientGone) : SolveResult{};
  if (!saved || result.stopped) {
    return errorResponse(http::status::service_unavailable, "Solve stopped: the client went away");
  }
  SolveResponse answer;
  if (!result.solutions.empty()) answer.Solutions = std::move(result.solutions);
  answer.TooMany = result.tooMany;

  return jsonAnswer(answer);
}

}  // namespace velmora
