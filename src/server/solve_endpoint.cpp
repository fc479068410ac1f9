#include "solve_endpoint.hpp"

#include "config_store.hpp"
#include "json_read.hpp"
#include "json_write.hpp"
#include "solve.hpp"

namespace velmora {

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
  return std::nullopt;
}

template <typename Record>
Response jsonAnswer(const Record& answer) {
  Response response{http::status::ok, 11};
  std::string err = writeCompact(answer, response.body());
  if (!err.empty()) {
    return errorResponse(http::status::internal_server_error, "Internal error: " + err);
  }
  response.set(http::field::content_type, "application/json");
  return response;
}
template Response jsonAnswer(const SolveResponse&);
template Response jsonAnswer(const DiagnoseResponse&);

Response handleSolve(const Request& request, const std::atomic<bool>& clientGone) {
  InputData input;
  if (auto refusal = readFormRequest(request, input)) return std::move(*refusal);
  saveConfig(input);

  SolveResult result = Solve(input, &clientGone);
  if (result.stopped) {
    return errorResponse(http::status::service_unavailable, "Solve stopped: the client went away");
  }
  SolveResponse answer;
  if (!result.solutions.empty()) answer.Solutions = std::move(result.solutions);
  answer.TooMany = result.tooMany;

  return jsonAnswer(answer);
}

}  // namespace velmora
