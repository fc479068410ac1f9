// The first-acceptable mode (HasSolution) against Solve: "exists" exactly
// when Solve returns solutions, on edge shapes, on seeded page-like requests
// and on seeded small requests with odd values.
#include <gtest/gtest.h>

#include <string>

#include "json_write.hpp"
#include "page_requests.hpp"
#include "solve.hpp"
#include "solver_fixtures.hpp"

namespace velmora {
namespace {

using testing::level;
using testing::request;
using testing::teacher;

std::string requestText(const InputData& input) {
  std::string out;
  writeCompact(input, out);
  return out;
}

TEST(ExistsMode, AgreesWithSolveOnEdgeShapes) {
  const InputData cases[] = {
      // No classes: the empty allocation, accepted when no base is positive.
      request({}, {teacher("A", 0, 0)}),
      request({}, {teacher("A", 1, 0)}),
      // No teachers, with and without classes.
      request({}, {}),
      request({{"6e", level(4, 1)}}, {}),
      // Only a split gives a load inside [4 h, 5 h] to both.
      request({{"5e", level(3, 3)}}, {teacher("A", 4, 1), teacher("B", 4, 1)}, 0),
      request({{"5e", level(3, 3)}}, {teacher("A", 4, 1), teacher("B", 4, 1)}, 1),
      // Negative hours (the literal search runs) and a required level without class.
      request({{"6e", level(-1, 2)}, {"5e", level(3, 2)}}, {teacher("A", 0, 6), teacher("B", 2, 2)}, 1),
      request({{"6e", level(4, 1)}}, {teacher("A", 0, 4, 0, 0, {"2nde"})}),
      // More than 50 allocations: the first one is enough.
      request({{"5e", level(1, 6)}}, {teacher("P", 0, 6), teacher("Q", 0, 6), teacher("R", 0, 6)}),
  };
  for (const InputData& input : cases) {
    const ExistsResult exists = HasSolution(input);
    EXPECT_FALSE(exists.stopped);
    EXPECT_EQ(exists.exists, !Solve(input).solutions.empty()) << requestText(input);
  }
}

// Runs `cases` seeded requests through both; returns how many have an allocation.
template <typename Requests>
int compareOnSeededRequests(uint64_t seed, int cases) {
  Requests requests(seed);
  int existing = 0;
  for (int i = 0; i < cases; ++i) {
    const InputData input = requests.next();
    const bool exists = HasSolution(input).exists;
    EXPECT_EQ(exists, !Solve(input).solutions.empty())
        << "seed " << seed << ", case " << i << ", request " << requestText(input);
    if (::testing::Test::HasFailure()) break;
    existing += exists ? 1 : 0;
  }
  return existing;
}

TEST(ExistsMode, AgreesWithSolveOnSeededPageRequests) {
  constexpr int kCases = 3000;
  const int existing = compareOnSeededRequests<testing::PageRequests>(20261217, kCases);
  // Both answers must be common for the comparison to mean much.
  EXPECT_GT(existing, kCases / 5);
  EXPECT_LT(existing, kCases * 4 / 5);
}

TEST(ExistsMode, AgreesWithSolveOnSeededOddRequests) {
  constexpr int kCases = 3000;
  const int existing = compareOnSeededRequests<testing::OddRequests>(1217, kCases);
  EXPECT_GT(existing, kCases / 10);
  EXPECT_LT(existing, kCases * 9 / 10);
}

}  // namespace
}  // namespace velmora
