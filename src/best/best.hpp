// « Les meilleures »: the best allocations among all distinct ones by a
// criterion the timetabler picks, and how many there are in all. The answer
// lists the allocations exactly as Solve's records, ranked by the criterion,
// then the other criteria in table order, then the order in which the search
// meets them, so it is the same on every run.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <vector>

#include "criteria.hpp"
#include "records.hpp"

namespace velmora::best {

struct BestResult {
  std::vector<Solution> solutions;  // the best min(keep, total), best first
  bool tooMany = false;             // there are more than `keep`
  uint64_t total = 0;               // distinct allocations; a proven lower bound unless totalExact
  bool totalExact = true;
  bool complete = true;             // false: the time bound cut the ranking or the counting short
  bool clientGone = false;          // `stop` was raised: nobody waits for the answer
};

struct BestOptions {
  std::chrono::milliseconds timeBound{10000};
  // The clock timeBound is read on: the wall clock when null.
  std::chrono::nanoseconds (*clock)() = nullptr;
  std::size_t keep = 50;
  // Rank from whole profiles counted at once (false: value by value, the
  // way taken when the profiles outgrow their memory).
  bool byProfiles = true;
  // What ranking by whole profiles may hold at once, in bytes: the profiles
  // and memo of a walk and what is kept from one walk to the next. Beyond
  // it, the ranking goes value by value.
  std::size_t profileMemory = std::size_t{32} << 20;
  // Before ranking by profiles, value by value within this time (0:
  // straight to profiles; negative: a budget suited to the criterion).
  // Where the first criterion's best values hold few allocations, that ends
  // soon and costs less than the profiles.
  std::chrono::milliseconds valueByValueFirst{-1};
  // Requests with more allocations than this are ranked without counting
  // them all: the answer is the same, and the total a lower bound above it.
  uint64_t exactTotalUpTo = 1000000;
  // Counting them all is tried first within this time (0: not at all when
  // there are more than exactTotalUpTo; negative: a time suited to the
  // criterion); past it, the work is dropped and the ranking goes on
  // without counting them all.
  std::chrono::milliseconds countingAllFirst{-1};
};

// Runs on the caller's thread. Requests whose class weights the count model
// takes are ranked and counted by counting; the others by listing.
BestResult Best(const InputData& input, Criterion by, const std::atomic<bool>* stop = nullptr,
                BestOptions options = {});

// Ranking by listing every distinct allocation the search meets: the plain
// reference, and the way for requests outside the count model.
BestResult BestByListing(const InputData& input, Criterion by, const std::atomic<bool>* stop = nullptr,
                         BestOptions options = {});

}  // namespace velmora::best
