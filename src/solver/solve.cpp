// The solver's entry points and the request size limits.
#include "solve.hpp"

#include <utility>

#include "fast_search.hpp"
#include "model.hpp"

namespace velmora {

SolveResult SolveLiteral(const InputData& input) {
  SolverState state = prepareState(input);
  state.backtrack(0);
  return SolveResult{std::move(state.solutions), state.tooMany};
}

SolveResult Solve(const InputData& input, const std::atomic<bool>* stop) {
  SolverState state = prepareState(input);
  state.stopRequest = stop;
  fastSearch(state);
  return SolveResult{std::move(state.solutions), state.tooMany, state.stopped};
}

ExistsResult HasSolution(const InputData& input, const std::atomic<bool>* stop) {
  SolverState state = prepareState(input);
  state.stopRequest = stop;
  state.firstAcceptableOnly = true;
  fastSearch(state);
  const bool exists = !state.solutions.empty();
  return ExistsResult{exists, !exists && state.stopped};
}

std::string requestSizeFault(const InputData& input) {
  // The search recurses once per class and the state holds one counter per
  // (teacher, level), so both counts are bounded before any work is done.
  // Counts are int64 and may be anything: the total is added with saturation,
  // so it cannot overflow and a huge count still reads as too many.
  int64_t classes = 0;
  if (input.Structure) {
    for (const auto& [name, level] : *input.Structure) {
      if (level.Classes > 0) classes = saturatingAdd(classes, level.Classes);
    }
  }
  if (classes > kMaxClasses) {
    return "too many classes: " + std::to_string(classes) + " (at most " +
           std::to_string(kMaxClasses) + ")";
  }
  const std::size_t teachers = input.Teachers ? input.Teachers->size() : 0;
  if (teachers > static_cast<std::size_t>(kMaxTeachers)) {
    return "too many teachers: " + std::to_string(teachers) + " (at most " +
           std::to_string(kMaxTeachers) + ")";
  }
  return {};
}

}  // namespace velmora
