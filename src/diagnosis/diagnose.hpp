// "Pourquoi aucune configuration ?": for a request without any acceptable
// allocation, the reasons that rule every allocation out (causes.hpp) and
// single changes to the form, each checked by the exact search to give at
// least one allocation.
#pragma once

#include <atomic>
#include <chrono>

#include "records.hpp"

namespace velmora {

struct DiagnoseOptions {
  // Candidate changes are tried until this much time has passed...
  std::chrono::milliseconds trying{2000};
  // ...or this much, when the request's own search took less than
  // `quickRequest`: the whole answer then comes within a second.
  std::chrono::milliseconds quickTrying{700};
  std::chrono::milliseconds quickRequest{100};
  // Then the working ones are counted, within this much more.
  std::chrono::milliseconds counting{150};
  // The most time one candidate's search may take, so that one slow
  // candidate leaves time to the others (less when the request's own search
  // is quick: see diagnose.cpp).
  std::chrono::milliseconds perSearch{250};
  // Candidates run through the search, at most.
  int maxSearches = 150;
};

// The most changes an answer proposes.
constexpr std::size_t kMaxChanges = 8;

// A request that has an allocation gets an empty answer. Another thread may
// raise `stop` (nobody waits any more): the answer then comes soon, marked
// incomplete. The caller keeps the request within requestSizeFault's limits.
DiagnoseResponse Diagnose(const InputData& input, const std::atomic<bool>* stop = nullptr,
                          const DiagnoseOptions& options = {});

}  // namespace velmora
