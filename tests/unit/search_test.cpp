// The literal search: order of options, pruning tests, split bound, the cap.
#include <gtest/gtest.h>

#include <limits>

#include "model.hpp"
#include "solve.hpp"
#include "solver_fixtures.hpp"

namespace velmora {
namespace {

using testing::describe;
using testing::level;
using testing::request;
using testing::teacher;

using Lines = std::vector<std::string>;

// Runs the search on a prepared state and checks that every placement was
// undone on the way back.
SolverState search(const InputData& input) {
  SolverState s = prepareState(input);
  s.backtrack(0);
  for (const ClassAssignment& a : s.assignments) {
    EXPECT_FALSE(a.Shared);
    EXPECT_EQ(a.T1 | a.P1 | a.T2 | a.P2, 0);
  }
  for (Poids load : s.teacherPoids) EXPECT_EQ(load, 0);
  for (int64_t count : s.teacherLevelCount) EXPECT_EQ(count, 0);
  for (int64_t held : s.teacherLevelsHeld) EXPECT_EQ(held, 0);
  EXPECT_EQ(s.currentShared, 0);
  return s;
}

// The details of one teacher in each solution, in order.
std::vector<Lines> detailsOf(const std::vector<Solution>& solutions, const std::string& name) {
  std::vector<Lines> out;
  for (const Solution& sol : solutions) out.push_back(sol.at(name).Details);
  return out;
}

TEST(Search, WholeFirstThenSplitsByFirstThenSecondTeacher) {
  // One 3e class of 3.5 h (weight 7): whole to A, whole to B, A takes 1.5 h
  // with B 2 h, then B 1.5 h with A 2 h.
  const SolveResult r = SolveLiteral(
      request({{"3e", level(3.5, 1)}}, {teacher("A", 0, 4), teacher("B", 0, 4)}, 1));
  EXPECT_FALSE(r.tooMany);
  EXPECT_EQ(detailsOf(r.solutions, "A"),
            (std::vector<Lines>{{"1 classe de 3e (classe entière)"},
                                {},
                                {"1 classe de 3e (partagée, 1,5 h)"},
                                {"1 classe de 3e (partagée, 2 h)"}}));
  EXPECT_EQ(detailsOf(r.solutions, "B"),
            (std::vector<Lines>{{},
                                {"1 classe de 3e (classe entière)"},
                                {"1 classe de 3e (partagée, 2 h)"},
                                {"1 classe de 3e (partagée, 1,5 h)"}}));
}

TEST(Search, EqualHalvesAreTriedOnceWithTheLowerIndexFirst) {
  // Nodes: the root, one per whole placement, one per split tried.
  struct Case {
    double hours;
    int64_t teachers;
    int64_t nodes;
  };
  const Case cases[] = {
      {3.5, 2, 1 + 2 + 2},  // halves 3 and 4: both orders
      {4, 2, 1 + 2 + 1},    // halves 4 and 4: once
      {4, 3, 1 + 3 + 3},
      {3.5, 3, 1 + 3 + 6},
  };
  for (const Case& c : cases) {
    std::vector<TeacherConfig> teachers;
    for (int64_t t = 0; t < c.teachers; ++t) teachers.push_back(teacher(std::string(1, 'A' + t), 0, 4));
    const SolverState s = search(request({{"6e", level(c.hours, 1)}}, teachers, 1));
    EXPECT_EQ(s.backtrackCalls, c.nodes) << c.hours << " h, " << c.teachers << " teachers";
  }
  // The one split of an even class puts the lower index first.
  const SolveResult r = SolveLiteral(
      request({{"6e", level(4, 1)}}, {teacher("A", 0, 2), teacher("B", 0, 2)}, 1));
  ASSERT_EQ(r.solutions.size(), 1u);
  EXPECT_EQ(r.solutions[0].at("A").Details, (Lines{"1 classe de 6e (partagée, 2 h)"}));
}

TEST(Search, WeightOneSplitsZeroAndOne) {
  // A requires 5e: the share of 0 gives it the level.
  const SolveResult r = SolveLiteral(request(
      {{"5e", level(0.5, 1)}}, {teacher("A", 0, 4, 0, 0, {"5e"}), teacher("B", 0, 4)}, 1));
  EXPECT_EQ(detailsOf(r.solutions, "A"),
            (std::vector<Lines>{{"1 classe de 5e (classe entière)"},
                                {"1 classe de 5e (partagée, 0 h)"},
                                {"1 classe de 5e (partagée, 0,5 h)"}}));
  // The share of 0 still counts as a level held: with MaxNiv 1 A takes no 6e.
  const SolveResult bound = SolveLiteral(request({{"5e", level(0.5, 1)}, {"6e", level(1, 1)}},
                                                 {teacher("A", 0, 4, 1), teacher("B", 0, 4)}, 1));
  for (const Solution& sol : bound.solutions) EXPECT_LE(sol.at("A").Niveaux.size(), 1u);
  EXPECT_EQ(bound.solutions.size(), 6u);
}

TEST(Search, SplitBound) {
  // Two 6e classes of 5 h, four teachers of at most 4 h: no class fits whole,
  // and each teacher can take one share of 2.5 h, so both classes must split.
  struct Case {
    int64_t maxShared;
    std::size_t solutions;
  };
  const Case cases[] = {{-1, 0}, {0, 0}, {1, 0}, {2, 1}, {3, 1}};
  for (const Case& c : cases) {
    const SolverState s = search(request(
        {{"6e", level(5, 2)}},
        {teacher("A", 0, 4), teacher("B", 0, 4), teacher("C", 0, 4), teacher("D", 0, 4)},
        c.maxShared));
    EXPECT_EQ(s.solutions.size(), c.solutions) << "max_shared " << c.maxShared;
  }
  // max_shared 1 with two splittable classes: never two shares in one allocation.
  const SolveResult r = SolveLiteral(request({{"6e", level(3, 2)}},
                                             {teacher("A", 0, 6), teacher("B", 0, 6)}, 1));
  EXPECT_EQ(detailsOf(r.solutions, "A"),
            (std::vector<Lines>{
                {"2 classes de 6e (classe entière)"},
                {"1 classe de 6e (classe entière)"},
                {"1 classe de 6e (classe entière)", "1 classe de 6e (partagée, 1,5 h)"},
                {},
                {"1 classe de 6e (partagée, 1,5 h)"}}));
}

TEST(Search, PerTeacherLimitsHoldInEveryAllocation) {
  // A and the constrained C share 6e (2 classes of 4 h) and 3e (2 classes of
  // 3.5 h), two splits allowed; every distinct allocation is checked.
  struct Case {
    const char* what;
    TeacherConfig c;
    bool (*holds)(const SolutionTeacher&);
  };
  const Case cases[] = {
      {"avoided 3e: not even a share", teacher("C", 0, 20, 0, 0, {}, {"3e"}),
       [](const SolutionTeacher& t) {
         for (const auto& n : t.Niveaux) if (n == "3e") return false;
         return true;
       }},
      {"one class per level, whole or shared", teacher("C", 0, 20, 0, 1),
       [](const SolutionTeacher& t) { return t.Details.size() == t.Niveaux.size() &&
                                             (t.Details.empty() || t.Details[0][0] == '1'); }},
      {"one level, shares included", teacher("C", 0, 20, 1),
       [](const SolutionTeacher& t) { return t.Niveaux.size() <= 1; }},
      {"at most 4 h", teacher("C", 0, 4),
       [](const SolutionTeacher& t) { return t.Heures <= 4; }},
  };
  for (const Case& c : cases) {
    const SolveResult r = SolveLiteral(request({{"6e", level(4, 2)}, {"3e", level(3.5, 2)}},
                                               {teacher("A", 0, 20), c.c}, 2));
    EXPECT_FALSE(r.tooMany) << c.what;
    EXPECT_GT(r.solutions.size(), 5u) << c.what;
    for (const Solution& sol : r.solutions) EXPECT_TRUE(c.holds(sol.at("C"))) << c.what << "\n" << describe(sol);
  }
}

TEST(Search, LoadExactlyAtTheMaximumPasses) {
  // A single teacher with a maximum of 4 h: 4 h fits, 4.5 h does not.
  EXPECT_EQ(SolveLiteral(request({{"6e", level(4, 1)}}, {teacher("A", 2, 2)})).solutions.size(), 1u);
  EXPECT_TRUE(SolveLiteral(request({{"6e", level(4.5, 1)}}, {teacher("A", 2, 2)})).solutions.empty());
  EXPECT_TRUE(
      SolveLiteral(request({{"6e", level(4, 1, true)}}, {teacher("A", 2, 2)})).solutions.empty());
}

TEST(Search, EmptyRequests) {
  struct Case {
    const char* what;
    InputData input;
    std::size_t solutions;
    std::size_t entries;
  };
  const Case cases[] = {
      {"no classes, nothing required", request({}, {teacher("A", 0, 2), teacher("B", -1, 2)}), 1, 2},
      {"no classes, a base to reach", request({}, {teacher("A", 0, 2), teacher("B", 1, 2)}), 0, 0},
      {"no classes, a required level", request({}, {teacher("A", 0, 2, 0, 0, {"6e"})}), 0, 0},
      {"no teachers, a class", request({{"6e", level(4, 1)}}, {}, 5), 0, 0},
      {"no teachers, no classes", request({{"6e", level(4, 0)}}, {}), 1, 0},
      {"empty request", InputData{}, 1, 0},
  };
  for (const Case& c : cases) {
    const SolveResult r = SolveLiteral(c.input);
    EXPECT_FALSE(r.tooMany) << c.what;
    ASSERT_EQ(r.solutions.size(), c.solutions) << c.what;
    if (c.solutions == 0) continue;
    EXPECT_EQ(r.solutions[0].size(), c.entries) << c.what;
    for (const auto& [name, entry] : r.solutions[0]) {
      EXPECT_EQ(entry.Heures, 0) << c.what;
      EXPECT_TRUE(entry.Niveaux.empty() && entry.Details.empty()) << c.what;
    }
  }
}

TEST(Search, SameNamedTeachersAreDistinctInTheSearch) {
  const SolveResult r = SolveLiteral(
      request({{"6e", level(4, 1)}}, {teacher("X", 0, 4), teacher("X", 0, 4)}));
  // Whole to the first X, then to the second: two distinct allocations, each
  // shown under one entry built from the second X.
  ASSERT_EQ(r.solutions.size(), 2u);
  EXPECT_EQ(r.solutions[0].at("X").Heures, 0);
  EXPECT_EQ(r.solutions[1].at("X").Heures, 4);
}

TEST(Search, EquivalentAllocationsCountOnce) {
  // Two teachers, three 6e classes: 2^3 allocations but 4 distinct loads.
  const SolveResult r = SolveLiteral(
      request({{"6e", level(1, 3)}}, {teacher("A", 0, 10), teacher("B", 0, 10)}));
  EXPECT_EQ(detailsOf(r.solutions, "A"),
            (std::vector<Lines>{{"3 classes de 6e (classe entière)"},
                                {"2 classes de 6e (classe entière)"},
                                {"1 classe de 6e (classe entière)"},
                                {}}));
}

// Two unconstrained teachers and levels of 1 h classes: a level of k classes
// gives k + 1 distinct splits of its classes, and levels multiply.
InputData independentLevels(std::vector<int64_t> classesPerLevel) {
  StructureMap structure;
  const char* names[] = {"6e", "5e", "4e", "3e"};
  for (std::size_t i = 0; i < classesPerLevel.size(); ++i) structure[names[i]] = level(1, classesPerLevel[i]);
  return request(structure, {teacher("A", 0, 100), teacher("B", 0, 100)});
}

TEST(Search, FiftySolutionsThenTheFlag) {
  struct Case {
    std::vector<int64_t> classesPerLevel;
    std::size_t distinct;  // in the whole search
  };
  const Case cases[] = {
      {{1, 4, 4}, 50},  // 2 × 5 × 5
      {{2, 16}, 51},    // 3 × 17
      {{2, 3, 4}, 60},  // 3 × 4 × 5
  };
  for (const Case& c : cases) {
    const SolverState s = search(independentLevels(c.classesPerLevel));
    EXPECT_EQ(s.solutions.size(), 50u) << c.distinct;
    EXPECT_EQ(s.tooMany, c.distinct > 50) << c.distinct;
    // The search stops at the 51st: nothing after it is tested.
    EXPECT_EQ(s.seenSignatures.size(), std::min<std::size_t>(c.distinct, 51)) << c.distinct;
  }
}

TEST(Search, ExtremeNumbersStayDefined) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  // Class weights clamped to the int64 limits; loads that would leave the
  // range fail the weight test instead of wrapping.
  const SolveResult huge = SolveLiteral(request(
      {{"6e", level(1e300, 2)}}, {teacher("A", 0, kMax), teacher("B", kMax, kMax)}, 2));
  // Each teacher can hold a load of 2^63 − 1 and no more, and B must: one
  // whole class each, or one share of each class each.
  EXPECT_EQ(describe(huge.solutions),
            (std::vector<std::string>{
                "A 4.61169e+18 h [6e] 1 classe de 6e (classe entière)\n"
                "B 4.61169e+18 h [6e] 1 classe de 6e (classe entière)\n",
                "A 4.61169e+18 h [6e] 1 classe de 6e (partagée, 2305843009213693951,5 h) / "
                "1 classe de 6e (partagée, 2305843009213693952 h)\n"
                "B 4.61169e+18 h [6e] 1 classe de 6e (partagée, 2305843009213693951,5 h) / "
                "1 classe de 6e (partagée, 2305843009213693952 h)\n"}));

  const SolveResult negative = SolveLiteral(request(
      {{"6e", level(-1e300, 2)}}, {teacher("A", kMin, 0)}, 0));
  EXPECT_TRUE(negative.solutions.empty());  // the second class would take A below kMin
  const SolveResult one = SolveLiteral(request({{"6e", level(-1e300, 1)}}, {teacher("A", kMin, 0)}));
  ASSERT_EQ(one.solutions.size(), 1u);
  EXPECT_EQ(one.solutions[0].at("A").Heures, -4.611686018427387904e18);
}

#ifndef _WIN32
TEST(Search, LargestAcceptedRequestRecursesWithinAOneMebibyteStack) {
  // kMaxClasses classes bound the recursion at 1,001 frames; a request's
  // thread may have as little as 1 MiB of stack.
  struct Run {
    InputData input =
        request({{"6e", level(0.5, kMaxClasses)}}, {teacher("A", 0, 1000, 0, kMaxClasses)});
    SolveResult result;
  } run;
  ASSERT_EQ(requestSizeFault(run.input), "");
  ASSERT_TRUE(testing::runOnStack(1 << 20, [&run] { run.result = SolveLiteral(run.input); }));
  ASSERT_EQ(run.result.solutions.size(), 1u);
  EXPECT_EQ(run.result.solutions[0].at("A").Details,
            (Lines{"1000 classes de 6e (classe entière)"}));
}
#endif

}  // namespace
}  // namespace velmora
