#include "diagnose_endpoint.hpp"

#include "diagnose.hpp"
#include "solve_endpoint.hpp"

namespace velmora {

Response handleDiagnose(const Request& request) { return handleDiagnose(request, nullptr); }

Response handleDiagnose(const Request& request, const std::atomic<bool>* stop) {
  InputData input;
  if (auto refusal = readFormRequest(request, input)) return std::move(*refusal);
  // Nothing is saved: the page asks for a diagnosis of the request it has
  // just solved, which the solve already saved.
  return jsonAnswer(Diagnose(input, stop));
}

}  // namespace velmora
