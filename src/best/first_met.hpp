// The concrete allocation that the search meets first among all those with
// the same counts, and what follows from it: its place in the search's order
// (to break ties) and the record the user sees, which for weight-0 and
// weight-1 levels depends on which pieces are whole classes.
#pragma once

#include <cstdint>
#include <vector>

#include "count_model.hpp"
#include "records.hpp"

namespace velmora::best {

// Its placements, one per class of the state, in class order. The search
// tries whole placements by teacher, then splits by first and second teacher,
// class after class, and every limit it tests only grows along the way, so
// the first allocation it meets with these counts is the lexicographically
// smallest sequence of options that has them.
std::vector<ClassAssignment> firstPlacements(const CountModel& model, const CountedAllocation& allocation,
                                             std::size_t classCount);

// The search's option numbers of those placements: whole with t is t, split
// (t1, t2) is n + t1·n + t2. Allocations compare in the search's order as
// these sequences compare lexicographically.
std::vector<uint32_t> searchOrderKey(const std::vector<ClassAssignment>& placements, std::size_t teachers);

// The record addSolution builds for these placements, made by addSolution
// itself on `state` (a prepared state of the same request, left as found).
Solution recordOf(SolverState& state, const std::vector<ClassAssignment>& placements);

}  // namespace velmora::best
