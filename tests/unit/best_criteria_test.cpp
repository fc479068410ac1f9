// The five criteria on allocations placed by hand, the names a client gives
// them, and what a time bound does to an answer.
#include <gtest/gtest.h>

#include <chrono>

#include "best.hpp"
#include "listing.hpp"
#include "solver_fixtures.hpp"

namespace velmora::best {
namespace {

using velmora::testing::level;
using velmora::testing::placeSplit;
using velmora::testing::placeWhole;
using velmora::testing::request;
using velmora::testing::teacher;

TEST(BestCriteria, ValuesOfAllocationsPlacedByHand) {
  // 6e: two classes of 4.5 h (weight 9, shares 4 and 5); 3e: one of 3.5 h
  // (weight 7, shares 3 and 4). Classes after preparation: 0, 1 = 6e, 2 = 3e.
  // Bases 4 h (weight 8) and 2 h (weight 4); C's base is 0.
  auto state = [](const char* thirdName) {
    return prepareState(request({{"6e", level(4.5, 2)}, {"3e", level(3.5, 1)}},
                                {teacher("A", 4, 10), teacher("B", 2, 10), teacher(thirdName, 0, 10)}, 2));
  };
  struct Case {
    const char* what;
    const char* thirdName;
    void (*place)(SolverState&);
    CriteriaValues expected;  // preparations, partages, profs_hsa, hsa_max, ecart_hsa
  };
  const Case cases[] = {
      {"all to A: one teacher over base, the others at it", "C",
       [](SolverState& s) { placeWhole(s, 0, 0); placeWhole(s, 1, 0); placeWhole(s, 2, 0); },
       {2, 0, 1, 25 - 8, 25 - 8}},
      {"one each: overtime 1, 5 and 7 half-hours", "C",
       [](SolverState& s) { placeWhole(s, 0, 0); placeWhole(s, 1, 1); placeWhole(s, 2, 2); },
       {3, 0, 3, 7, 6}},
      // Loads A 9 + 4, B 4 (its base), C 5 + 3.
      {"a share counts its level and its hours", "C",
       [](SolverState& s) { placeWhole(s, 0, 0); placeSplit(s, 1, 1, 2); placeSplit(s, 2, 2, 0); },
       {5, 2, 2, 8, 8}},
      {"a teacher at exactly their base is not in overtime", "C",
       [](SolverState& s) { placeSplit(s, 0, 1, 0); placeWhole(s, 1, 0); placeWhole(s, 2, 2); },
       {3, 1, 2, 7, 7}},
      // B and C share a name: the record shows the later (C's place), so
      // only A and that one count.
      {"teachers sharing a name count once, as the record shows them", "B",
       [](SolverState& s) { placeWhole(s, 0, 0); placeWhole(s, 1, 1); placeWhole(s, 2, 2); },
       {2, 0, 2, 7, 6}},
  };
  for (const Case& c : cases) {
    SolverState s = state(c.thirdName);
    c.place(s);
    EXPECT_EQ(criteriaOfState(s), c.expected) << c.what;
  }
}

TEST(BestCriteria, NamesAndTheOrderOfTieBreaks) {
  EXPECT_EQ(criterionNamed("ecart_hsa"), Criterion::kEcartHsa);
  EXPECT_FALSE(criterionNamed("HSA_MAX").has_value());
  EXPECT_FALSE(criterionNamed("").has_value());
  EXPECT_EQ(knownCriteria(), "preparations, partages, profs_hsa, hsa_max, ecart_hsa");
  const std::array<std::size_t, kCriteria> byHsa = {3, 0, 1, 2, 4};
  EXPECT_EQ(comparisonOrder(Criterion::kHsaMax), byHsa);
  // Equal first values: the next criterion in table order decides.
  EXPECT_TRUE(ranksBefore({2, 1, 0, 4, 0}, {1, 0, 0, 4, 9}, byHsa) == false);
  EXPECT_TRUE(ranksBefore({1, 1, 0, 4, 0}, {2, 0, 0, 4, 9}, byHsa));
}

TEST(BestCriteria, ATimeBoundGivesTheBestFoundAndALowerBound) {
  InputData big = request({{"6e", level(4.5, 9)}, {"5e", level(3.5, 9)}, {"4e", level(3.5, 9)}, {"3e", level(3.5, 9)}},
                          {}, 5);
  for (int t = 1; t <= 8; ++t) big.Teachers->push_back(teacher("P" + std::to_string(t), 16, 3, 0, 4));
  BestOptions instant;
  instant.timeBound = std::chrono::milliseconds(0);
  for (const bool listing : {false, true}) {
    const BestResult cut = listing ? BestByListing(big, Criterion::kPartages, nullptr, instant)
                                   : Best(big, Criterion::kPartages, nullptr, instant);
    EXPECT_FALSE(cut.complete) << listing;
    EXPECT_FALSE(cut.totalExact) << listing;
    EXPECT_FALSE(cut.clientGone) << listing;
    EXPECT_GE(cut.total, cut.solutions.size()) << listing;
  }
}

TEST(BestCriteria, AbsurdRequestsEndCutNotOutOfMemory) {
  // Hundreds of classes, overtime without limit, every class may be split:
  // each teacher alone has billions of choices.
  const InputData absurd = request({{"6e", level(3.5, 900)}},
                                   {teacher("A", 0, 1000000), teacher("B", 0, 1000000)}, 900);
  const BestResult result = Best(absurd, Criterion::kPreparations);
  EXPECT_FALSE(result.complete);
  EXPECT_FALSE(result.totalExact);
}

TEST(BestCriteria, NegativeHoursAreRankedByListing) {
  // Weight −3 is outside the count model; the listing still answers whole.
  const InputData odd = request({{"6e", level(-1.5, 2)}, {"3e", level(2, 2)}},
                                {teacher("A", -2, 6), teacher("B", 0, 6)}, 1);
  const BestResult result = Best(odd, Criterion::kPreparations);
  const BestResult listed = BestByListing(odd, Criterion::kPreparations);
  EXPECT_TRUE(result.complete);
  EXPECT_GT(result.total, 0u);
  EXPECT_EQ(result.total, listed.total);
  EXPECT_EQ(velmora::testing::describe(result.solutions), velmora::testing::describe(listed.solutions));
}

}  // namespace
}  // namespace velmora::best
