// Preparation of the model: class weights, teachers' limits, class order.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model.hpp"
#include "solve.hpp"
#include "solver_fixtures.hpp"

namespace velmora {
namespace {

using testing::level;
using testing::request;
using testing::teacher;

// The two ends of the int64 range, used below both as extreme inputs and as the values that
// weights and limits stop at.
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// A weight counts half-hours: the hours are doubled, the fraction is dropped toward zero, and a
// quinzaine adds one. So 3.75 h gives 7.5 and then 7, -1.25 h gives -2.5 and then -2, and -0.25 h
// with a quinzaine gives 0 + 1 = 1. Clamping comes before the quinzaine is added, which is why
// -1e300 with one ends at kMin + 1, while kMax stays where it is. NaN counts as 0 hours.
TEST(LevelWeight, HalfHoursTruncatedTowardZeroPlusQuinzaine) {
  struct Case {
    double hours;
    bool quinzaine;
    Poids weight;
  };
  const Case cases[] = {
      {4, false, 8},    {4.5, true, 10},  {3.5, false, 7}, {3.75, false, 7},
      {3.2, true, 7},   {0, true, 1},     {0.25, false, 0}, {-1.25, false, -2},
      {-0.25, true, 1},
      // Beyond the int64 range the weight is clamped, never undefined.
      {1e300, false, kMax}, {1e300, true, kMax}, {-1e300, false, kMin}, {-1e300, true, kMin + 1},
      {4.611686018427387904e18, false, kMax},  // 2^62 hours: twice is exactly 2^63
      {-4.611686018427387904e18, false, kMin},
      {std::numeric_limits<double>::infinity(), false, kMax},
      {std::nan(""), true, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(levelWeight(level(c.hours, 1, c.quinzaine)), c.weight)
        << c.hours << " h, quinzaine " << c.quinzaine;
  }
}

// The minimum is twice Base, and the maximum is twice the sum of Base and HsaMax: 18 and 2 give 36
// and 40. A negative HsaMax is kept, so the maximum may lie below the minimum, as with 36 and 30.
// Zero or negative level and class limits become 3 and 999.
TEST(PrepareState, TeacherLimitsAndDefaults) {
  struct Case {
    TeacherConfig config;
    Poids minPoids, maxPoids;
    int64_t maxNiv, maxClassesPerLvl;
  };
  // The last row fixes the order of steps: kMax + kMin is -1, and doubling that gives -2. Doubling
  // each term first, with saturation, would give -1 instead.
  const Case cases[] = {
      {teacher("A", 18, 2), 36, 40, 3, 999},
      {teacher("A", 18, 2, 1, 2), 36, 40, 1, 2},
      {teacher("A", 18, 2, -1, -5), 36, 40, 3, 999},
      {teacher("A", 18, 0), 36, 36, 3, 999},
      {teacher("A", 18, -3), 36, 30, 3, 999},
      // Doubling and adding saturate instead of overflowing.
      {teacher("A", kMax, 1), kMax, kMax, 3, 999},
      {teacher("A", kMax / 2 + 1, 0), kMax, kMax, 3, 999},
      {teacher("A", kMin, -1), kMin, kMin, 3, 999},
      {teacher("A", kMax, kMin), kMax, -2, 3, 999},
  };
  for (const Case& c : cases) {
    const SolverState s = prepareState(request({}, {c.config}));
    ASSERT_EQ(s.teachers.size(), 1u);
    const Teacher& t = s.teachers[0];
    EXPECT_EQ(t.MinPoids, c.minPoids) << c.config.Base << " " << c.config.HsaMax;
    EXPECT_EQ(t.MaxPoids, c.maxPoids) << c.config.Base << " " << c.config.HsaMax;
    EXPECT_EQ(t.MaxNiv, c.maxNiv);
    EXPECT_EQ(t.MaxClassesPerLvl, c.maxClassesPerLvl);
  }
}

// Names of the classes in the order the state holds them, one entry per class, so that repeated
// levels show up as repeated names.
std::vector<std::string> classLevels(const SolverState& s) {
  std::vector<std::string> names;
  for (const Class& c : s.classes) names.push_back(c.Niveau);
  return names;
}

TEST(PrepareState, ClassesHeaviestFirstThenUsualLevelsThenOtherNamesByBytes) {
  // The page's default structure: four 6e of weight 10, then the twelve
  // classes of weight 7, level by level from 5e to 3e.
  const SolverState page = prepareState(request(
      {{"6e", level(4.5, 4, true)}, {"5e", level(3.5, 4)}, {"4e", level(3.5, 4)}, {"3e", level(3.5, 4)}},
      {}));
  ASSERT_EQ(page.classes.size(), 16u);
  // Weight 10 is 4.5 h doubled plus one for the quinzaine; weight 7 is 3.5 h doubled.
  for (std::size_t i = 0; i < 16; ++i) {
    EXPECT_EQ(page.classes[i].Poids, i < 4 ? 10 : 7) << i;
    EXPECT_EQ(page.classes[i].Niveau, i < 4 ? "6e" : i < 8 ? "5e" : i < 12 ? "4e" : "3e") << i;
    // A class refers to its level by index into `levels`, which is not in the order of the
    // classes, so the index is checked against the name.
    EXPECT_EQ(page.levels[page.classes[i].level].name, page.classes[i].Niveau);
  }

  // Equal weights across unusual names: the usual four first, then bytes
  // ("É" is after every ASCII letter).
  const SolverState odd = prepareState(request({{"Z", level(2, 1)},
                                                {"\xC3\x89" "cole", level(2, 1)},
                                                {"A1", level(2, 1)},
                                                {"3e", level(2, 2)},
                                                {"6e", level(2, 1)},
                                                {"2nde", level(3, 1)}},
                                               {}));
  // 2nde leads on weight alone, 6 against 4 for the others. The literal is cut after \x89 because
  // the c that follows is a hex digit and would otherwise be read as part of the escape.
  EXPECT_EQ(classLevels(odd), (std::vector<std::string>{"2nde", "6e", "3e", "3e", "A1", "Z",
                                                        "\xC3\x89" "cole"}));
}

TEST(PrepareState, LevelsWithoutClassesYieldNothing) {
  EXPECT_TRUE(prepareState(InputData{}).classes.empty());
  EXPECT_TRUE(prepareState(request({}, {teacher("A", 0, 0)})).classes.empty());

  // Counts of 0 and -2 add no class, so only the three of 4e remain.
  const SolverState s = prepareState(
      request({{"6e", level(4, 0)}, {"5e", level(4, -2)}, {"4e", level(4, 3)}}, {}));
  EXPECT_EQ(classLevels(s), (std::vector<std::string>{"4e", "4e", "4e"}));
  // Each class has its own assignment, which starts out cleared; the search relies on finding and
  // leaving it that way.
  EXPECT_EQ(s.assignments.size(), 3u);
  for (const ClassAssignment& a : s.assignments) {
    EXPECT_FALSE(a.Shared);
    // The OR of the four fields is zero only when every one of them is, so one check covers them
    // all.
    EXPECT_EQ(a.T1 | a.P1 | a.T2 | a.P2, 0);
  }
}

TEST(PrepareState, RequiredAndAvoidedLevelsResolvedAgainstLevelsWithClasses) {
  const SolverState s = prepareState(request(
      {{"6e", level(4, 1)}, {"3e", level(4, 1)}, {"5e", level(4, 0)}},
      {teacher("A", 0, 0, 0, 0, {"6e", "6e"}, {"3e", "4e"}), teacher("B", 0, 0, 0, 0, {"5e"}, {})}));
  ASSERT_EQ(s.levels.size(), 2u);  // 3e and 6e: 5e has no class
  const Teacher& a = s.teachers[0];
  // The level is listed twice in the request but is held, and resolved to an id, once.
  EXPECT_EQ(a.Requis, (std::set<std::string>{"6e"}));
  ASSERT_EQ(a.requisLevels.size(), 1u);
  EXPECT_EQ(s.levels[a.requisLevels[0]].name, "6e");
  EXPECT_FALSE(a.requisWithoutClasses);
  // One flag per level that has classes. The avoided 4e is not among them and leaves no trace.
  EXPECT_EQ(a.evites, (std::vector<char>{1, 0}));  // ids in byte order: 3e, 6e
  // A required level with no class can never be held.
  EXPECT_TRUE(s.teachers[1].requisWithoutClasses);
}

TEST(PrepareState, SameNamedTeachersStayApartAndGlobalMaxNivPlaysNoPart) {
  InputData input = request({{"6e", level(4, 2)}, {"3e", level(3, 1)}},
                            {teacher("X", 0, 8), teacher("X", 2, 6, 1)}, 1);
  const SolverState s = prepareState(input);
  ASSERT_EQ(s.teachers.size(), 2u);
  // The first X gives no limit of its own and gets the default of 3, although the request as a
  // whole says 1.
  EXPECT_EQ(s.teachers[0].MaxNiv, 3);
  EXPECT_EQ(s.teachers[1].MaxNiv, 1);
  EXPECT_EQ(s.teachers[1].MinPoids, 4);

  // The same request is solved under two global limits; the allocations must come out identical,
  // in the same order.
  input.MaxNiv = 1;
  const SolveResult one = SolveLiteral(input);
  input.MaxNiv = 3;
  const SolveResult three = SolveLiteral(input);
  // Without this check, two empty results would compare equal and prove nothing.
  EXPECT_FALSE(one.solutions.empty());
  EXPECT_EQ(testing::describe(one.solutions), testing::describe(three.solutions));
}

TEST(RequestSizeFault, RefusesTooManyClassesOrTeachers) {
  EXPECT_EQ(requestSizeFault(InputData{}), "");
  // A total of exactly 1000 is still accepted, and a hugely negative count beside it causes no
  // refusal.
  EXPECT_EQ(requestSizeFault(request({{"6e", level(4, 500)}, {"5e", level(4, 500)},
                                      {"4e", level(4, -kMax)}},
                                     {})),
            "");
  EXPECT_EQ(requestSizeFault(request({{"6e", level(4, 1000)}, {"5e", level(4, 500)}}, {})),
            "too many classes: 1500 (at most 1000)");
  // Huge counts add without overflow.
  EXPECT_EQ(requestSizeFault(request({{"6e", level(4, kMax)}, {"5e", level(4, kMax)}}, {})),
            "too many classes: 9223372036854775807 (at most 1000)");

  // The teachers' bound is inclusive as well: 1000 pass, and the one added below tips the request
  // over.
  InputData many;
  many.Teachers = std::vector<TeacherConfig>(1000, teacher("A", 18, 2));
  EXPECT_EQ(requestSizeFault(many), "");
  many.Teachers->push_back(teacher("B", 18, 2));
  EXPECT_EQ(requestSizeFault(many), "too many teachers: 1001 (at most 1000)");
}

}  // namespace
}  // namespace velmora
