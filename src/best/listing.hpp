// The plain way: the search's own walk without a cap, every distinct
// acceptable allocation met in turn. It ranks the requests the count model
// does not take (class weights below zero or beyond any school), and it is the
// reference the counting is checked against.
#pragma once

#include <functional>

#include "count_walk.hpp"
#include "criteria.hpp"
#include "model.hpp"

namespace velmora::best {

// Calls `accepted` with the state holding each distinct acceptable allocation,
// in the order the search meets them (and with the search's placements). Stops when `accepted` returns false or
// the watch cuts; returns false when it stopped early.
bool listAllocations(SolverState& state, Watch& watch, const std::function<bool(SolverState&)>& accepted);

// The criteria of the allocation the state holds.
CriteriaValues criteriaOfState(const SolverState& state);

}  // namespace velmora::best
