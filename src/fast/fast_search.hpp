// The search behind Solve: the same accepted allocations as the literal
// backtrack, in the same order, with the same records and too-many flag, but
// without visiting the orderings of alike classes or the subtrees that hold no
// acceptable allocation.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model.hpp"

namespace velmora {

// What one search did, for the benchmark and for tuning.
struct FastSearchStats {
  bool literal = false;         // the literal search ran instead
  int64_t cutNodes = 0;         // nodes whose subtree was proven to hold nothing acceptable
  int64_t deadStateHits = 0;    // nodes skipped as a remembered dead state
  int64_t deadStates = 0;       // dead states remembered
  int64_t acceptableLeaves = 0; // complete allocations that reached validate()
  std::size_t tableBytes = 0;   // memory of the reach tables and the dead states
  int64_t jointTests = 0;       // joint deal walks run
  int64_t jointCuts = 0;        // of them, those that found no deal
  int64_t jointGaveUp = 0;      // of them, those that passed their step budget
  int64_t jointSteps = 0;       // steps of all the walks
  int64_t jointPooledCuts = 0;  // cuts found by the walk with alike levels pooled
  int64_t takesInsideCuts = 0;  // cuts by the level takes inside a block
  int64_t pooledInsideCuts = 0; // cuts by the joint deal inside a block, where it paid at that depth
  int64_t sampledProbes = 0;    // subtrees proven empty by such a walk of which a sample was walked
  int64_t oracleTests = 0;      // questions to the counting model
  int64_t oracleCuts = 0;       // of them, those that proved the subtree empty
  int64_t oracleGaveUp = 0;     // of them, those that passed their time budget
  int64_t subtreeProofs = 0;    // of the oracle's cuts, those below a level boundary
  bool wholeRequestProven = false;  // the joint deal or the counting model proved it has none
};

// Runs the search on a freshly prepared state: fills solutions and tooMany as
// backtrack(0) would, and counts the nodes it visits in backtrackCalls. Falls
// back to backtrack(0) itself when a class weight is beyond ±2^40.
void fastSearch(SolverState& state, FastSearchStats* stats = nullptr);

// For tests: the counting model asked, whatever the time the search has used
// there, about the subtree below every node past the first level from every
// node below it (kEveryNode), or below every level boundary but the first on
// entry (kOnEntry); or below every node from every node below it, each ask
// with as much time as the node's earlier asks took (a microsecond at
// first), so that asks run out of time and go on later (kEveryNodeInSlices).
enum class CountingAsks { kTimed, kEveryNode, kOnEntry, kEveryNodeInSlices };
void fastSearch(SolverState& state, FastSearchStats* stats, CountingAsks asks);

}  // namespace velmora
