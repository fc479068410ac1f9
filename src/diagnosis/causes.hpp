// Why a request has no acceptable allocation, told in the school's terms.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "records.hpp"

namespace velmora {

// French sentences, each enough on its own to rule out every allocation: each
// states a condition that every allocation validate() accepts must meet, and
// shows the request breaking it. So a request that has an allocation never
// gets a sentence; an empty list proves nothing. Cheap next to a search (the
// per-teacher load check does the most work and gives up on huge requests).
// The caller keeps the request within requestSizeFault's limits.
std::vector<std::string> findCauses(const InputData& input);

// What the cause finder has proved about teachers' loads, kept across
// requests that share their classes (the changed requests of one diagnosis):
// whether a teacher with these limits can make a load at all, which does not
// depend on the other teachers.
struct LoadFacts {
  // Base and maximum in half-hours, levels, classes per level, the split
  // bound, the avoided level flags and the required level ids.
  using Limits = std::tuple<int64_t, int64_t, int64_t, int64_t, int64_t, std::vector<char>, std::vector<std::size_t>>;
  std::map<Limits, bool> allowed;
};

// Whether findCauses would find any: stops at the first. With `facts`, a
// teacher's load check is taken from them when known, and added when
// proved; it may then find a cause the work bound kept findCauses from
// finding, never one it would not.
bool hasCause(const InputData& input, LoadFacts* facts = nullptr);

}  // namespace velmora
