// The solution records: hours, levels in display order, French lines, the cap.
#include <gtest/gtest.h>

#include <limits>

#include "model.hpp"
#include "solutions.hpp"
#include "solver_fixtures.hpp"

namespace velmora {
namespace {

using testing::level;
using testing::placeSplit;
using testing::placeWhole;
using testing::request;
using testing::teacher;
using testing::threeProfs;

using Lines = std::vector<std::string>;

// Weights count half-hours: the 3e class weighs 9 and each 6e class 8. Teacher index 0 is PROF 2
// and index 1 is PROF 1, so PROF 1 ends with 4 + 8 = 12 (6 h) and PROF 2 with 5 + 8 = 13 (6.5 h).
TEST(AddSolution, DescribesSharesAndWholeClasses) {
  SolverState s = threeProfs();
  placeSplit(s, 0, 1, 0);  // PROF 1 takes 4, PROF 2 takes 5
  placeWhole(s, 1, 0);
  placeWhole(s, 2, 1);
  s.addSolution();
  // Ends the test when nothing was stored, because the reference below would otherwise index an
  // empty vector.
  ASSERT_EQ(s.solutions.size(), 1u);
  const Solution& sol = s.solutions[0];
  ASSERT_EQ(sol.size(), 3u);

  const SolutionTeacher& p1 = sol.at("PROF 1");
  EXPECT_EQ(p1.Name, "PROF 1");
  EXPECT_EQ(p1.Heures, 6);
  // The 3e class is class 0, yet 6e comes first: the record follows display order, not class
  // order.
  EXPECT_EQ(p1.Niveaux, (Lines{"6e", "3e"}));
  EXPECT_EQ(p1.Details,
            (Lines{"1 classe de 6e (classe entière)", "1 classe de 3e (partagée, 2 h)"}));

  const SolutionTeacher& p2 = sol.at("PROF 2");
  EXPECT_EQ(p2.Heures, 6.5);
  EXPECT_EQ(p2.Niveaux, (Lines{"6e", "3e"}));
  EXPECT_EQ(p2.Details,
            (Lines{"1 classe de 6e (classe entière)", "1 classe de 3e (partagée, 2,5 h)"}));

  // A teacher without any class still has an entry; at() would throw if it were left out.
  const SolutionTeacher& p3 = sol.at("PROF 3");
  EXPECT_EQ(p3.Name, "PROF 3");
  EXPECT_EQ(p3.Heures, 0);
  EXPECT_TRUE(p3.Niveaux.empty());
  EXPECT_TRUE(p3.Details.empty());
  EXPECT_FALSE(s.tooMany);
}

TEST(AddSolution, WholeClassLinesCountClassesAndNameTheQuinzaine) {
  SolverState s = threeProfs();
  for (std::size_t c = 0; c < 3; ++c) placeWhole(s, c, 0);
  s.addSolution();
  const SolutionTeacher& p2 = s.solutions.at(0).at("PROF 2");
  // 9 + 8 + 8 = 25 half-hours. Halves are exact in binary floating point, so the comparison needs
  // no tolerance.
  EXPECT_EQ(p2.Heures, 12.5);
  EXPECT_EQ(p2.Niveaux, (Lines{"6e", "3e"}));
  EXPECT_EQ(p2.Details, (Lines{"2 classes de 6e (classe entière)",
                               "1 classe de 3e (classe entière + AB en quinzaine)"}));
}

TEST(AddSolution, ShareLinesFollowTheWholeLineByAscendingWeight) {
  // Three 4e classes of weight 7: A holds one whole, the larger share of one
  // and the smaller share of the other.
  SolverState s = prepareState(
      request({{"4e", level(3.5, 3)}}, {teacher("A", 0, 20), teacher("B", 0, 20)}, 2));
  // Each class weighs 7, split into 3 and 4. A receives the 4 before the 3, so the ascending lines
  // expected below cannot come from class order alone.
  placeWhole(s, 0, 0);
  placeSplit(s, 1, 1, 0);  // A takes 4
  placeSplit(s, 2, 0, 1);  // A takes 3
  s.addSolution();
  const Solution& sol = s.solutions.at(0);
  EXPECT_EQ(sol.at("A").Details,
            (Lines{"1 classe de 4e (classe entière)", "1 classe de 4e (partagée, 1,5 h)",
                   "1 classe de 4e (partagée, 2 h)"}));
  EXPECT_EQ(sol.at("B").Details,
            (Lines{"1 classe de 4e (partagée, 1,5 h)", "1 classe de 4e (partagée, 2 h)"}));
}

TEST(AddSolution, SharesOfAWeightOneClass) {
  SolverState s = prepareState(
      request({{"5e", level(0.5, 1)}}, {teacher("A", 0, 20), teacher("B", 0, 20)}, 1));
  // Halving weight 1 truncates to 0, so A takes 0 and B takes 1. A share of no weight must still
  // list its level and its line.
  placeSplit(s, 0, 0, 1);
  s.addSolution();
  const Solution& sol = s.solutions.at(0);
  EXPECT_EQ(sol.at("A").Niveaux, (Lines{"5e"}));
  EXPECT_EQ(sol.at("A").Details, (Lines{"1 classe de 5e (partagée, 0 h)"}));
  EXPECT_EQ(sol.at("B").Details, (Lines{"1 classe de 5e (partagée, 0,5 h)"}));
}

TEST(AddSolution, LevelsInDisplayOrder) {
  // Rank 0 for 6e and unknown names (among them by bytes), then 5e, 4e, 3e;
  // the structure's byte order would put 3e first.
  SolverState s = prepareState(request({{"3e", level(1, 1)},
                                        {"Z", level(2, 1)},
                                        {"4e", level(3, 1)},
                                        {"6e", level(4, 1)},
                                        {"A", level(5, 1)},
                                        {"5e", level(6, 1)}},
                                       {teacher("T", 0, 40)}));
  for (std::size_t c = 0; c < s.classes.size(); ++c) placeWhole(s, c, 0);
  s.addSolution();
  const SolutionTeacher& t = s.solutions.at(0).at("T");
  EXPECT_EQ(t.Niveaux, (Lines{"6e", "A", "Z", "5e", "4e", "3e"}));
  // Guards the indexing below, up to Details[5]. With one whole class per level there is one line
  // per level, in the same order as Niveaux.
  ASSERT_EQ(t.Details.size(), 6u);
  EXPECT_EQ(t.Details[1], "1 classe de A (classe entière)");
  EXPECT_EQ(t.Details[5], "1 classe de 3e (classe entière)");
}

TEST(AddSolution, LaterSameNamedTeacherWins) {
  SolverState s = prepareState(
      request({{"6e", level(4, 1)}}, {teacher("X", 0, 20), teacher("X", 0, 20)}));
  placeWhole(s, 0, 0);
  s.addSolution();
  // The record is keyed by name, so two teachers named X collapse into one entry.
  ASSERT_EQ(s.solutions.at(0).size(), 1u);
  EXPECT_EQ(s.solutions[0].at("X").Heures, 0);  // the second X, who holds nothing
  EXPECT_TRUE(s.solutions[0].at("X").Details.empty());
}

TEST(AddSolution, StoresFiftyThenRaisesTooMany) {
  SolverState s = threeProfs();
  // The same allocation is added each time: addSolution does not look for duplicates, which
  // validate() refuses through the signature.
  for (int i = 0; i < 50; ++i) s.addSolution();
  EXPECT_EQ(s.solutions.size(), 50u);
  EXPECT_FALSE(s.tooMany);
  // Exactly fifty leaves the flag down; the fifty-first is dropped and raises it.
  s.addSolution();
  EXPECT_EQ(s.solutions.size(), 50u);
  EXPECT_TRUE(s.tooMany);
}

TEST(FrenchHours, ShortestFormWithDecimalComma) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  // The cases rule out simple shortcuts. -1 / 2 truncates to 0 and would lose the sign of "-0,5";
  // default stream formatting of a double turns 1000000 into 1e+06; a double cannot hold
  // 4611686018427387903.5; and negating kMin overflows int64_t.
  const std::pair<Poids, const char*> cases[] = {
      {0, "0"},
      {1, "0,5"},
      {4, "2"},
      {5, "2,5"},
      {19, "9,5"},
      {-1, "-0,5"},
      {-3, "-1,5"},
      {-4, "-2"},
      {1999999, "999999,5"},
      {2000000, "1000000"},
      {kMax, "4611686018427387903,5"},
      {kMin, "-4611686018427387904"},
  };
  for (const auto& [weight, text] : cases) EXPECT_EQ(frenchHours(weight), text) << weight;
}

}  // namespace
}  // namespace velmora
