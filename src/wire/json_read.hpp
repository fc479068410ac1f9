// Reading an InputData from a request body, by the wire rules: first value
// only, names matched exactly then without regard to case, unknown members
// dropped, integers whole and in the int64 range, reals finite, syntax faults
// before kind faults, invalid UTF-8 replaced by U+FFFD. Ours to decide: a
// member given twice takes its last value, whole; a lone UTF-16 surrogate
// escape ("\ud800") reads as U+FFFD.
#pragma once

#include <string>
#include <string_view>

#include "records.hpp"

namespace velmora {

// The reader's limits: a larger body or a deeper value is a fault, not a crash.
constexpr std::size_t kMaxBodyBytes = 16 * 1024 * 1024;
constexpr std::size_t kMaxDepth = 64;
// Most hours of one class, either way (heures_ce): the hours of a week.
constexpr int kMostClassHours = 168;

// Reads `body` into `out`. On a fault returns false, leaves `out` unspecified
// and sets `fault` to one line (no line feed) describing the first fault met,
// e.g. `json: cannot read number 18.5 into integer field teachers[0].base`.
bool readInputData(std::string_view body, InputData& out, std::string& fault);

}  // namespace velmora
