// "Pourquoi aucune configuration ?": for a request without any acceptable
// allocation, the reasons that rule every allocation out (causes.hpp) and
// the changes to the form (changes.hpp), single or in pairs, each checked by
// the exact search to give at least one allocation.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "records.hpp"

namespace velmora {

// Where a diagnosis spent its work, for the benchmark.
struct DiagnoseStats {
  int64_t causeChecks = 0;  // changed requests checked against the causes
  int64_t ruledOut = 0;     // of them, those a cause ruled out without a search
  std::chrono::nanoseconds causeTime{0};
  std::chrono::nanoseconds searchTime{0};  // candidates' searches, counting aside
  bool triedPairs = false;
};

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
  DiagnoseStats* stats = nullptr;  // filled when given
};

// The most single changes and pairs an answer proposes.
constexpr std::size_t kMaxChanges = 8;
constexpr std::size_t kMaxPairs = 4;

// A request that has an allocation gets an empty answer. Another thread may
// raise `stop` (nobody waits any more): the answer then comes soon, marked
// incomplete. The caller keeps the request within requestSizeFault's limits.
DiagnoseResponse Diagnose(const InputData& input, const std::atomic<bool>* stop = nullptr,
                          const DiagnoseOptions& options = {});

}  // namespace velmora
