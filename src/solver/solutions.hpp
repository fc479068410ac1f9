// Turning an accepted allocation into the record the user sees: per teacher
// the hours, the levels in display order and one French line per group of
// whole classes of a level and per share.
#pragma once

#include <cstddef>
#include <string>

#include "model.hpp"

namespace velmora {

// The most solutions one search stores; the next accepted one raises tooMany.
constexpr std::size_t kMaxSolutions = 50;

// Hours of a weight in the French form of the description lines: the shortest
// decimal text with a decimal comma, "0", "0,5", "2", "2,5", "-1,5". A weight
// is a whole number of half-hours, so the text is exact at every size and never
// uses an exponent ("1000000", "4611686018427387903,5").
std::string frenchHours(Poids weight);

}  // namespace velmora
