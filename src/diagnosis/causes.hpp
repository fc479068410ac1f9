// Why a request has no acceptable allocation, told in the school's terms.
#pragma once

#include <string>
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

// Whether findCauses would find any: stops at the first.
bool hasCause(const InputData& input);

}  // namespace velmora
