// The solver's entry: a request in, every distinct acceptable allocation out
// (at most 50, in the order the search meets them) with the too-many flag.
#pragma once

#include <string>
#include <vector>

#include "records.hpp"

namespace velmora {

struct SolveResult {
  std::vector<Solution> solutions;  // empty when nothing was accepted
  bool tooMany = false;             // a 51st distinct allocation was met
};

// Runs on the caller's thread to the end; reports no error.
SolveResult Solve(const InputData& input);

// The plain depth-first search (model.hpp, search.cpp), kept as the reference
// that any faster search behind Solve must agree with.
SolveResult SolveLiteral(const InputData& input);

// Limits beyond which a request is refused before any work: preparing it would
// take unbounded memory or recursion depth. Returns an empty string when the
// request is within them, else a one-line reason for the client.
constexpr long long kMaxClasses = 1000;
constexpr long long kMaxTeachers = 1000;
std::string requestSizeFault(const InputData& input);

}  // namespace velmora
