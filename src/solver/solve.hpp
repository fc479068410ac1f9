// The solver's entry: a request in, every distinct acceptable allocation out
// (at most 50, in the order the search meets them) with the too-many flag.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "records.hpp"

namespace velmora {

struct SolveResult {
  std::vector<Solution> solutions;  // empty when nothing was accepted
  bool tooMany = false;             // a 51st distinct allocation was met
  bool stopped = false;             // `stop` was raised: the answer is incomplete
};

// Runs on the caller's thread to the end; reports no error. Another thread may
// raise `stop` (nobody waits for the answer any more): the search then ends
// within a few thousand nodes and the result says `stopped`.
SolveResult Solve(const InputData& input, const std::atomic<bool>* stop = nullptr);

// Whether the request has at least one acceptable allocation: the fast search
// stopped at the first allocation that validate() accepts. True exactly when
// Solve would return solutions. `stopped`: `stop` was raised before one was
// found, so `exists` false proves nothing.
struct ExistsResult {
  bool exists = false;
  bool stopped = false;
};
ExistsResult HasSolution(const InputData& input, const std::atomic<bool>* stop = nullptr);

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
