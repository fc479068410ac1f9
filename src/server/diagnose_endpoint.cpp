#include "diagnose_endpoint.hpp"

#include "diagnose.hpp"
#include "json_read.hpp"
#include "json_write.hpp"
#include "solve.hpp"

namespace velmora {

Response handleDiagnose(const Request& request) { return handleDiagnose(request, nullptr); }

Response handleDiagnose(const Request& request, const std::atomic<bool>* stop) {
  if (request.method_string() != "POST") {
    return errorResponse(http::status::method_not_allowed, "Method not allowed");
  }
  InputData input;
  std::string fault;
  if (!readInputData(request.body(), input, fault)) {
    return errorResponse(http::status::bad_request, "Bad request: " + fault);
  }
  fault = requestSizeFault(input);
  if (!fault.empty()) {
    return errorResponse(http::status::bad_request, "Bad request: " + fault);
  }
  // Nothing is saved: the page asks for a diagnosis of the request it has
  // just solved, which the solve already saved.
  const DiagnoseResponse answer = Diagnose(input, stop);

  Response response{http::status::ok, 11};
  std::string err = writeCompact(answer, response.body());
  if (!err.empty()) {
    return errorResponse(http::status::internal_server_error, "Internal error: " + err);
  }
  response.set(http::field::content_type, "application/json");
  return response;
}

}  // namespace velmora
