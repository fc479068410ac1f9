// Solve against the literal search: whole answers compared byte for byte as
// the solve endpoint writes them, on the named benchmark instances and on
// thousands of small random requests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "../../bench/search_instances.hpp"
#include "count_oracle.hpp"
#include "fast_model.hpp"
#include "fast_search.hpp"
#include "json_write.hpp"
#include "model.hpp"
#include "solve.hpp"
#include "solver_fixtures.hpp"

namespace velmora {
namespace {

// The answer as the solve endpoint writes it.
std::string wire(SolveResult result) {
  SolveResponse response;
  if (!result.solutions.empty()) response.Solutions = std::move(result.solutions);
  response.TooMany = result.tooMany;
  std::string out;
  const std::string err = writeCompact(response, out);
  return err.empty() ? out : "unwritable: " + err;
}

std::string requestText(const InputData& input) {
  std::string out;
  writeCompact(input, out);
  return out;
}

// Runs the fast search on a prepared state and checks that it left the
// allocation fields at their starting values.
SolveResult fastOnPreparedState(const InputData& input, FastSearchStats* stats = nullptr,
                                CountingAsks asks = CountingAsks::kTimed) {
  SolverState s = prepareState(input);
  fastSearch(s, stats, asks);
  bool restored = s.currentShared == 0;
  for (const ClassAssignment& a : s.assignments) restored &= !a.Shared && (a.T1 | a.P1 | a.T2 | a.P2) == 0;
  for (Poids load : s.teacherPoids) restored &= load == 0;
  for (int64_t count : s.teacherLevelCount) restored &= count == 0;
  EXPECT_TRUE(restored) << requestText(input);
  return SolveResult{std::move(s.solutions), s.tooMany};
}

// The benchmark's named requests on which the literal search takes seconds.
TEST(Differential, BenchmarkRequestsGiveTheLiteralAnswer) {
  std::vector<instances::Instance> named = instances::all();
  for (instances::Instance& hard : instances::hardForFastSearch()) named.push_back(std::move(hard));
  for (const instances::Instance& instance : named) {
    if (instance.pace != instances::Pace::kQuick) continue;
    EXPECT_EQ(wire(Solve(instance.input)), wire(SolveLiteral(instance.input))) << instance.name;
  }
}

// Requests that once told a wrong search from the literal one, each the
// smallest known to show its fault.
TEST(Differential, KnownHardShapesGiveTheLiteralAnswer) {
  using testing::level;
  using testing::request;
  using testing::teacher;
  struct Case {
    const char* fault;
    InputData input;
  };
  const Case cases[] = {
      // A boundary state first met with fewer splits left, dead there, and met
      // again with more splits left, alive: remembered dead states must be
      // keyed on the splits left.
      {"dead state keyed without splits left",
       request({{"2nde", level(2.75, 2)}, {"5e", level(1.5, 2)}, {"É", level(2.75, 2)}},
               {teacher("PROF 1", 2, 0, 4, 2), teacher("PROF 2", 1, 3, 0, 2),
                teacher("PROF 2", 1, 6, 4, 0)},
               3)},
      // Level 4e weighs −3 (shares −1 and −2); the first teacher's maximum is
      // −2, so its first piece must be a second share, which the earliest
      // passing ordering of a block places before lower first-share options.
      {"first shares refused until a second share is taken",
       request({{"4e", level(-2, 2, true)}, {"5e", level(1, 1, true)}, {"É", level(0, 1, true)}},
               {teacher("", -2, 1), teacher("PROF 2", 0, 5, -1, 1), teacher("PROF 2", 0, 5, -1, 2)},
               3)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wire(fastOnPreparedState(c.input)), wire(SolveLiteral(c.input))) << c.fault;
  }
}

// Small schools of alike levels where, for every mix of one level's classes,
// the next level cannot be shared out: there the level takes run inside the
// block and cut its nodes. Each fixture must reach that cut, else it shows
// nothing about it.
TEST(Differential, LevelTakesCutInsideABlockGiveTheLiteralAnswer) {
  using instances::hard::build;
  auto levels = [](int64_t c3e, int64_t c4e, int64_t c5e, int64_t c6e) {
    return std::vector<instances::hard::LevelSpec>{
        {"3e", 3.5, c3e, false}, {"4e", 3.5, c4e, false}, {"5e", 3.5, c5e, false}, {"6e", 4.5, c6e, false}};
  };
  const InputData cases[] = {
      build(levels(4, 2, 3, 2), {{5, 2, 3, 2}, {9, 1, 3, 2}, {6, 4, 2, 4, {}, {"3e"}}, {12, 4, 3, 2}}, 3),
      build(levels(4, 1, 4, 3),
            {{6, 2, 2, 4, {"4e"}}, {11, 4, 2, 3}, {5, 2, 3, 2, {}, {"6e"}}, {6, 4, 2, 1}, {8, 3, 2, 3, {}, {"3e"}}},
            3),
      build(levels(3, 1, 2, 4), {{10, 1, 3, 1}, {8, 3, 1, 3, {}, {"4e"}}, {6, 3, 3, 1, {"3e"}}, {11, 2, 3, 3, {}, {"3e"}}},
            3),
      build(levels(1, 3, 1, 3), {{11, 4, 2, 3}, {11, 2, 2, 4}, {5, 1, 1, 3, {}, {"6e"}}, {3, 2, 3, 3}}, 4),
      build(levels(1, 3, 1, 4), {{8, 4, 1, 4}, {10, 1, 1, 3}, {5, 3, 2, 2}, {8, 3, 2, 3, {"4e"}}}, 2),
  };
  for (const InputData& input : cases) {
    FastSearchStats stats;
    EXPECT_EQ(wire(fastOnPreparedState(input, &stats)), wire(SolveLiteral(input))) << requestText(input);
    EXPECT_GT(stats.takesInsideCuts, 0) << requestText(input);
  }
}

// The page's four levels at the usual hours, 6e 4.5 h and the others 3.5 h:
// each level's classes, and whether it has the fortnightly hour.
using LevelClasses = std::pair<int64_t, bool>;
std::vector<instances::hard::LevelSpec> usualLevels(LevelClasses c3e, LevelClasses c4e, LevelClasses c5e,
                                                    LevelClasses c6e) {
  return {{"3e", 3.5, c3e.first, c3e.second},
          {"4e", 3.5, c4e.first, c4e.second},
          {"5e", 3.5, c5e.first, c5e.second},
          {"6e", 4.5, c6e.first, c6e.second}};
}

// Small schools where, at some depth inside a level, nearly every mix of
// the level's first classes leaves the classes after them impossible to deal
// to the teachers: the joint deal's walks then pay for themselves there and cut
// (with 48 and 42 allocations, and with 50 and too many). Each fixture
// must reach that cut, else it shows nothing about it.
TEST(Differential, JointDealWhereItPaysInsideALevelGivesTheLiteralAnswer) {
  using instances::hard::build;
  const InputData cases[] = {
      build(usualLevels({3, false}, {2, true}, {2, true}, {5, false}),
            {{9, 1, 2, 3}, {10, 3, 2, 3, {"5e"}}, {12, 0, 2, 3, {}, {"6e"}}, {12, 2, 4, 4, {}, {"4e"}}}, 4),
      build(usualLevels({1, false}, {3, false}, {2, true}, {3, false}),
            {{4, 1, 1, 3}, {5, 3, 2, 1}, {6, 1, 3, 4, {"6e"}, {"3e"}}, {7, 3, 3, 2, {"3e"}}, {6, 0, 4, 3}}, 3),
      build(usualLevels({2, true}, {4, false}, {1, false}, {4, false}),
            {{4, 3, 3, 2}, {5, 3, 1, 2}, {9, 4, 4, 1}, {10, 2, 1, 3, {}, {"5e"}}, {4, 4, 1, 3}}, 4),
  };
  for (const InputData& input : cases) {
    FastSearchStats stats;
    EXPECT_EQ(wire(fastOnPreparedState(input, &stats)), wire(SolveLiteral(input))) << requestText(input);
    EXPECT_GT(stats.pooledInsideCuts, 0) << requestText(input);
  }
}

// Small schools where such a walk, run on a probe, proves a subtree holds no
// acceptable allocation, and the subtree is then measured on a sample of its
// children: the walk is exact, so skipping the others changes no answer,
// while sampling a subtree that holds allocations would lose some of them.
TEST(Differential, SubtreesMeasuredOnASampleGiveTheLiteralAnswer) {
  using instances::hard::build;
  const InputData cases[] = {
      build(usualLevels({1, false}, {4, false}, {3, false}, {3, false}),
            {{6, 3, 3, 1}, {10, 3, 4, 1}, {6, 4, 3, 4}, {7, 3, 4, 4}}, 2),
      build(usualLevels({3, false}, {4, false}, {4, false}, {1, true}),
            {{7, 4, 3, 3}, {9, 1, 3, 3}, {8, 4, 1, 4}, {5, 3, 3, 3, {}, {"3e"}}, {3, 3, 2, 1, {}, {"4e"}}}, 1),
  };
  for (const InputData& input : cases) {
    FastSearchStats stats;
    EXPECT_EQ(wire(fastOnPreparedState(input, &stats)), wire(SolveLiteral(input))) << requestText(input);
    EXPECT_GT(stats.sampledProbes, 0) << requestText(input);
  }
}

// Small random requests: a handful of levels (usual and odd names, absent
// ones among the required and avoided), whole and half hours with and without
// the fortnightly hour, zero and negative hours, and every limit from absent
// to tight. Sizes are kept so that the literal search stays quick.
class RandomRequests {
 public:
  static constexpr int64_t kHuge = int64_t{4} << 60;

  // `negativeShare`: the percentage of requests drawn in negative mode.
  explicit RandomRequests(uint64_t seed, int64_t negativeShare = 0)
      : rng_(seed), negativeShare_(negativeShare) {}

  InputData next() {
    static const std::vector<std::string> kLevelNames = {"6e", "5e", "4e", "3e", "2nde", "É", ""};
    static const std::vector<std::string> kAbsentNames = {"1ère", "3e "};
    InputData input;
    input.MaxNiv = pick(0, 4);
    input.MaxShared = pick(-1, 3);
    const int teacherCount = pick(0, 39) == 0 ? 0 : static_cast<int>(pick(1, 5));
    // One request in three has tight limits (exact loads, one or two levels,
    // one or two classes a level): few allocations, many cut subtrees.
    const bool tight = pick(0, 2) == 0;
    // In negative mode one or more levels have negative hours (odd weights,
    // −1 whose first share is 0, and a fortnightly hour that can bring a
    // level to 0), and some teachers have a negative base, or a negative
    // maximum: such a teacher takes only negative pieces, its first one at or
    // below the maximum.
    const bool negative = negativeShare_ > 0 && pick(1, 100) <= negativeShare_;

    // Options per class bound the literal search's work: keep
    // options^classes modest (tight limits prune it much harder).
    const double options = teacherCount + (input.MaxShared > 0 ? teacherCount * (teacherCount - 1) : 0);
    const int64_t classBudget = static_cast<int64_t>(
        std::floor(std::log(tight ? 1e8 : 2e6) / std::log(std::max(options, 2.0))));

    StructureMap structure;
    int64_t classes = 0;
    double hoursTotal = 0;
    for (const std::string& name : kLevelNames) {
      if (pick(0, 9) < 4) continue;
      LevelConfig level;
      level.Classes = std::min<int64_t>(pick(0, 4), std::max<int64_t>(0, classBudget - classes));
      if (pick(0, 19) == 0) level.Classes = -pick(1, 2);
      int64_t halfHours = pick(0, 19) == 0 ? -pick(1, 4) : pick(0, 10);
      if (negative && pick(0, 2) == 0) halfHours = -pick(1, 7);
      level.HeuresCE = static_cast<double>(halfHours) / 2 + (pick(0, 9) == 0 ? 0.25 : 0.0);
      if (pick(0, 49) == 0) level.HeuresCE = std::vector<double>{1e300, 1e12, 1e4}[static_cast<std::size_t>(pick(0, 2))];
      level.Q = pick(0, 2) == 0;
      structure[name] = level;
      if (level.Classes > 0) {
        classes += level.Classes;
        hoursTotal += level.Classes * (level.HeuresCE + (level.Q ? 0.5 : 0));
      }
    }
    if (pick(0, 9) > 0) input.Structure = structure;

    // Mostly levels that have classes, sometimes one that has none or is absent.
    std::vector<std::string> present, names = kAbsentNames;
    for (const auto& [name, level] : structure) (level.Classes > 0 ? present : names).push_back(name);
    if (present.empty()) present = names;
    std::vector<TeacherConfig> teachers;
    const int64_t fairShare = static_cast<int64_t>(hoursTotal / std::max(teacherCount, 1));
    for (int t = 0; t < teacherCount; ++t) {
      TeacherConfig teacher;
      teacher.Name = pick(0, 4) == 0 && t > 0 ? teachers.back().Name : pickName();
      teacher.Base = std::max<int64_t>(0, fairShare - pick(1, 4));
      if (pick(0, 9) == 0) teacher.Base = pick(-2, 0);
      // Now and then limits at the ends of the int64 range, which saturate.
      if (pick(0, 49) == 0) teacher.Base = pick(0, 1) ? kHuge : -kHuge;
      teacher.HsaMax = pick(0, 9) == 0 ? pick(-1, 0) : pick(1, 6);
      if (pick(0, 49) == 0) teacher.HsaMax = pick(0, 1) ? kHuge : -kHuge;
      teacher.MaxNiv = pick(-1, 4);
      if (teacher.MaxNiv == 1 && pick(0, 1) == 0) teacher.MaxNiv = 0;
      teacher.MaxClassesPerLvl = pick(0, 3);
      if (tight) {
        teacher.Base = std::max<int64_t>(0, fairShare - pick(0, 1));
        teacher.HsaMax = pick(0, 1);
        teacher.MaxNiv = pick(1, 2);
        teacher.MaxClassesPerLvl = pick(1, 2);
      }
      if (negative && pick(0, 2) == 0) {
        teacher.Base = fairShare - pick(0, 3);
        if (pick(0, 1) == 0) {
          // Maximum below 0: 2 × (base + hsa_max) from −1 h down to −4 h.
          teacher.Base = -pick(1, 4);
          teacher.HsaMax = pick(0, 1) == 0 ? 0 : pick(-1, 1);
        }
      }
      if (pick(0, 3) == 0) teacher.Requis = pickNames(pick(0, 4) == 0 ? names : present);
      if (pick(0, 3) == 0) teacher.Evite = pickNames(pick(0, 4) == 0 ? names : present);
      teachers.push_back(teacher);
    }
    input.Teachers = teachers;
    return input;
  }

 private:
  int64_t pick(int64_t low, int64_t high) {
    return std::uniform_int_distribution<int64_t>(low, high)(rng_);
  }
  std::string pickName() {
    static const std::vector<std::string> kNames = {"PROF 1", "PROF 2", "prof", "Émile", "A", "", "A;B:C|"};
    return kNames[static_cast<std::size_t>(pick(0, static_cast<int64_t>(kNames.size()) - 1))];
  }
  std::vector<std::string> pickNames(const std::vector<std::string>& names) {
    std::vector<std::string> chosen;
    const int64_t count = pick(0, 2);
    for (int64_t i = 0; i < count; ++i) {
      chosen.push_back(names[static_cast<std::size_t>(pick(0, static_cast<int64_t>(names.size()) - 1))]);
    }
    return chosen;
  }

  std::mt19937_64 rng_;
  int64_t negativeShare_ = 0;
};

struct RandomRun {
  int withSolutions = 0;
  int capped = 0;
};

// Compares `cases` requests of one seed; stops at the first difference.
RandomRun compareRandomRequests(uint64_t seed, int cases, int64_t negativeShare) {
  RandomRequests requests(seed, negativeShare);
  RandomRun run;
  for (int i = 0; i < cases; ++i) {
    const InputData input = requests.next();
    const std::string literal = wire(SolveLiteral(input));
    const std::string fast = wire(fastOnPreparedState(input));
    EXPECT_EQ(fast, literal) << "seed " << seed << ", case " << i << ", request "
                             << requestText(input);
    if (fast != literal) break;
    const bool any = literal.rfind("{\"solutions\":null", 0) != 0;
    // The first-acceptable pass stops at the first allocation validate() accepts.
    EXPECT_EQ(HasSolution(input).exists, any) << "seed " << seed << ", case " << i << ", request "
                                               << requestText(input);
    if (any) ++run.withSolutions;
    if (literal.find("\"too_many\":true") != std::string::npos) ++run.capped;
  }
  return run;
}

TEST(Differential, RandomSmallRequestsGiveTheLiteralAnswer) {
  constexpr int kCases = 40000;
  const RandomRun run = compareRandomRequests(20261217, kCases, 0);
  // The generator must reach both kinds of answer, and the cap, to mean much.
  EXPECT_GT(run.withSolutions, kCases / 10);
  EXPECT_GT(run.capped, 0);
}

// Negative hours on one or more levels, and teachers whose maximum is below 0.
TEST(Differential, RandomRequestsWithNegativeHoursGiveTheLiteralAnswer) {
  constexpr int kCases = 30000;
  const RandomRun run = compareRandomRequests(20261218, kCases, 100);
  EXPECT_GT(run.withSolutions, kCases / 20);
  EXPECT_GT(run.capped, 0);
}

// Small schools at their tightest: a 6e of its own weight and two or three
// levels of 3.5 h, bases adding up to the class hours or half an hour to two
// hours below them, a little overtime, and limits on levels and classes per
// level. The teachers' deals of the alike 3.5 h levels are where the joint
// deal pools levels; few allocations, most subtrees cut. Sizes keep the
// literal search quick.
InputData smallTightSchool(std::mt19937_64& rng) {
  auto pick = [&](int64_t low, int64_t high) { return std::uniform_int_distribution<int64_t>(low, high)(rng); };
  const int64_t teacherCount = pick(2, 4);
  const int64_t shared = teacherCount <= 3 ? pick(0, 3) : pick(0, 1);
  const int64_t most = teacherCount <= 3 ? 8 : 7;
  StructureMap structure;
  structure["6e"] = LevelConfig{pick(0, 1) == 0 ? 4.5 : 4.0, pick(1, 2), pick(0, 5) == 0};
  const std::vector<std::string> alike = {"5e", "4e", "3e"};
  int64_t classes = structure["6e"].Classes;
  double hours = structure["6e"].Classes * (structure["6e"].HeuresCE + (structure["6e"].Q ? 0.5 : 0));
  for (std::size_t i = 0; i < alike.size(); ++i) {
    if (i == 2 && pick(0, 2) == 0) continue;
    const int64_t count = std::min<int64_t>(pick(1, 3), std::max<int64_t>(0, most - classes));
    structure[alike[i]] = LevelConfig{3.5, count, false};
    classes += count;
    hours += 3.5 * static_cast<double>(count);
  }
  int64_t left = static_cast<int64_t>(std::floor(hours - 0.5)) - pick(0, 3) / 2;
  std::vector<TeacherConfig> teachers;
  for (int64_t t = 0; t < teacherCount; ++t) {
    const int64_t base = t + 1 == teacherCount ? std::max<int64_t>(left, 0)
                                               : std::max<int64_t>(0, left / (teacherCount - t) + pick(-2, 2));
    left -= base;
    TeacherConfig teacher{"PROF " + std::to_string(t + 1), base, pick(0, 3), pick(1, 4), pick(1, 4), {}, {}};
    for (const char* level : {"6e", "5e", "4e", "3e"}) {
      const int64_t rule = pick(0, 11);
      if (rule == 0) teacher.Requis->push_back(level);
      if (rule == 1) teacher.Evite->push_back(level);
    }
    teachers.push_back(teacher);
  }
  return InputData{structure, teachers, 3, shared};
}

TEST(Differential, SmallTightSchoolsGiveTheLiteralAnswer) {
  constexpr int kCases = 4000;
  std::mt19937_64 rng(20261219);
  int withSolutions = 0;
  for (int i = 0; i < kCases; ++i) {
    const InputData input = smallTightSchool(rng);
    const std::string literal = wire(SolveLiteral(input));
    const std::string fast = wire(fastOnPreparedState(input));
    ASSERT_EQ(fast, literal) << "case " << i << ", request " << requestText(input);
    if (literal.rfind("{\"solutions\":null", 0) != 0) ++withSolutions;
  }
  // Both kinds of answer, or the comparison means little.
  EXPECT_GT(withSolutions, kCases / 10);
  EXPECT_LT(withSolutions, kCases * 9 / 10);
}

// The counting model asked about the subtree below every node past the first
// level, at every node below it, from the state at that node rebuilt out of
// the placements since; or below every level boundary but the first, on
// entry; or below every node from every node in slices of a few
// microseconds, each ask going on where that node's last one stopped when
// no other ask took its walk since. The walk unwinds to each node proven dead and the answer stays the
// literal one; the proofs must fire often, or the comparison means little.
TEST(Differential, CountingModelBelowBoundariesGivesTheLiteralAnswer) {
  std::mt19937_64 rng(20261221);
  for (const CountingAsks asks :
       {CountingAsks::kEveryNode, CountingAsks::kOnEntry, CountingAsks::kEveryNodeInSlices}) {
    int64_t proofs = 0, gaveUp = 0;
    for (int i = 0; i < 3000; ++i) {
      const InputData input = smallTightSchool(rng);
      FastSearchStats stats;
      ASSERT_EQ(wire(fastOnPreparedState(input, &stats, asks)), wire(SolveLiteral(input)))
          << "case " << i << ", request " << requestText(input);
      proofs += stats.subtreeProofs;
      gaveUp += stats.oracleGaveUp;
    }
    if (asks == CountingAsks::kEveryNodeInSlices) {
      // Most asks stop and go on later; fewer finish before their node closes.
      EXPECT_GT(gaveUp, 10000);
      EXPECT_GT(proofs, 10);
    } else {
      EXPECT_GT(proofs, 100) << static_cast<int>(asks);
    }
  }
}

// The counting model's answer to "does any acceptable allocation complete
// this state" against the literal search from the same state: at the root,
// and at the first level boundary after every deal of the first level's
// classes (wholes and splits as the literal search places them). A "none"
// where the literal search finds one would cut a live subtree; a "some" where
// it finds none would let the walk keep proving what the model could.
struct OracleTally {
  int states = 0, empty = 0, unknown = 0;
  int unlisted = 0;  // states answered with one teacher's choices left unlisted
};

void compareOracleWithLiteral(const InputData& input, OracleTally& tally) {
  using fast_walk::CountOracle;
  SolverState s = prepareState(input);
  FastModel model;
  if (!buildFastModel(s, model)) return;
  CountOracle oracle, narrow;
  oracle.reset(s, model);
  narrow.reset(s, model);
  if (!oracle.enabled() || model.requiredLevelWithoutClasses) return;
  auto check = [&](const SolverState* held, std::size_t b) {
    const int64_t splitsLeft = model.maxSplits - (held != nullptr ? held->currentShared : 0);
    const CountOracle::Answer answer = oracle.exists(
        held, b, static_cast<int64_t>(model.blocks[b].count), splitsLeft, std::chrono::seconds(60));
    if (answer == CountOracle::Answer::kUnknown) {
      ++tally.unknown;
      return;
    }
    // The same question in slices of slowly growing time from a microsecond,
    // each going on where the last one stopped, gets the same answer.
    const SolverState& at = held != nullptr ? *held : s;
    const CountOracle::Held view{at.teacherPoids.data(), at.teacherLevelsHeld.data(),
                                 at.teacherLevelCount.data(), at.levels.size()};
    CountOracle::Answer sliced = CountOracle::Answer::kUnknown;
    double slice = 1000;  // nanoseconds
    for (int ask = 0; ask < 150 && sliced == CountOracle::Answer::kUnknown; ++ask, slice *= 1.2) {
      sliced = oracle.exists(view, b, static_cast<int64_t>(model.blocks[b].count), splitsLeft,
                             std::chrono::nanoseconds{static_cast<int64_t>(slice)}, ask > 0);
    }
    EXPECT_EQ(sliced, answer) << "block " << b << ", request " << requestText(input);
    SolverState copy = s;
    copy.firstAcceptableOnly = true;
    copy.backtrack(static_cast<int64_t>(model.blocks[b].start));
    const bool found = !copy.solutions.empty();
    EXPECT_EQ(answer == CountOracle::Answer::kSome, found)
        << "block " << b << ", request " << requestText(input);
    // The same question keeping few choices of each teacher, from one up: at
    // the first number that answers, the teacher with the most choices is
    // left unlisted (only the most it can take of each set of levels is kept
    // of them), unless none has more.
    for (std::size_t kept = 1; kept < fast_walk::ExistWalk::kMostChoices; kept *= 4) {
      narrow.keepChoicesUpTo(kept);
      const CountOracle::Answer few = narrow.exists(held, b, static_cast<int64_t>(model.blocks[b].count),
                                                    splitsLeft, std::chrono::seconds(60));
      if (few == CountOracle::Answer::kUnknown) continue;
      EXPECT_EQ(few, answer) << "keeping " << kept << ", block " << b << ", request " << requestText(input);
      tally.unlisted += narrow.leftOneUnlisted(held != nullptr ? 0 : CountOracle::kRootWalk) ? 1 : 0;
      break;
    }
    ++tally.states;
    tally.empty += found ? 0 : 1;
  };
  check(nullptr, 0);
  if (model.blocks.size() < 2) return;
  // Every placement of the first level's classes, by the literal search's rules.
  const LevelBlock& first = model.blocks[0];
  const std::size_t n = s.teachers.size();
  auto fits = [&](std::size_t t, Poids piece) {
    const Teacher& teacher = s.teachers[t];
    const int64_t count = s.levelCount(t, first.level);
    return s.teacherPoids[t] + piece <= teacher.MaxPoids && !teacher.evites[first.level] &&
           count < teacher.MaxClassesPerLvl && (count > 0 || s.teacherLevelsHeld[t] < teacher.MaxNiv);
  };
  auto give = [&](std::size_t t, Poids piece, int sign) {
    s.teacherPoids[t] += sign * piece;
    int64_t& count = s.teacherLevelCount[t * s.levels.size() + first.level];
    if (sign > 0 && count++ == 0) ++s.teacherLevelsHeld[t];
    if (sign < 0 && --count == 0) --s.teacherLevelsHeld[t];
  };
  std::function<void(std::size_t)> deal = [&](std::size_t k) {
    if (k == first.start + first.count) {
      check(&s, 1);
      return;
    }
    for (std::size_t t = 0; t < n; ++t) {
      if (!fits(t, first.weight)) continue;
      give(t, first.weight, 1);
      s.assignments[k] = ClassAssignment{false, static_cast<int64_t>(t), first.weight, 0, 0};
      deal(k + 1);
      s.assignments[k] = ClassAssignment{};
      give(t, first.weight, -1);
    }
    if (s.currentShared >= s.maxShared) return;
    for (std::size_t t1 = 0; t1 < n; ++t1) {
      for (std::size_t t2 = 0; t2 < n; ++t2) {
        if (t1 == t2 || !fits(t1, first.firstShare) || !fits(t2, first.secondShare)) continue;
        give(t1, first.firstShare, 1);
        give(t2, first.secondShare, 1);
        ++s.currentShared;
        s.assignments[k] = ClassAssignment{true, static_cast<int64_t>(t1), first.firstShare,
                                           static_cast<int64_t>(t2), first.secondShare};
        deal(k + 1);
        s.assignments[k] = ClassAssignment{};
        --s.currentShared;
        give(t2, first.secondShare, -1);
        give(t1, first.firstShare, -1);
      }
    }
  };
  deal(first.start);
}

// On small tight schools, and on the small random requests (weights of 0 and
// 1 among them, whose shares pair differently).
TEST(Differential, CountingModelTellsWhetherAnAllocationCompletesAState) {
  OracleTally tight, random;
  std::mt19937_64 rng(20261217);
  for (int i = 0; i < 600 && !HasFailure(); ++i) compareOracleWithLiteral(smallTightSchool(rng), tight);
  RandomRequests requests(20261220);
  for (int i = 0; i < 3000 && !HasFailure(); ++i) compareOracleWithLiteral(requests.next(), random);
  // Both answers, many times, or the comparison means little.
  for (const OracleTally& tally : {tight, random}) {
    EXPECT_GT(tally.empty, tally.states / 10) << tally.states;
    EXPECT_LT(tally.empty, tally.states * 9 / 10) << tally.states;
    EXPECT_LT(tally.unknown, tally.states / 100 + 1) << tally.states;
    EXPECT_GT(tally.unlisted, tally.states / 10) << tally.states;
  }
}

// Requests without an allocation, on which the walk needs seconds of small
// proofs: the counting model proves each empty whole. In the team, which
// teachers may hold which levels leaves the classes more weight than they can
// take, seen only by weighing sets of levels together; its states are too
// many to remember without that bound. In the school 1005 one teacher has
// too many choices to list, and is left unlisted; in the school 1031 the 3e
// is open to three teachers of seven, who are walked first.
TEST(FastSearch, CountingModelProvesRequestsWithoutAllocationEmpty) {
  const std::vector<std::string> names = {"climb school 202", "climb team 916", "sweep school 901",
                                          "climb school 1005", "climb school 1031"};
  std::size_t found = 0;
  for (const instances::Instance& instance : instances::hardForFastSearch()) {
    if (std::none_of(names.begin(), names.end(),
                     [&](const std::string& name) { return instance.name.find(name) != std::string::npos; })) {
      continue;
    }
    ++found;
    const SolverState s = prepareState(instance.input);
    FastModel model;
    ASSERT_TRUE(buildFastModel(s, model));
    fast_walk::CountOracle oracle;
    oracle.reset(s, model);
    ASSERT_TRUE(oracle.enabled());
    EXPECT_EQ(oracle.exists(nullptr, 0, static_cast<int64_t>(model.blocks[0].count), model.maxSplits,
                            std::chrono::seconds(60)),
              fast_walk::CountOracle::Answer::kNone)
        << instance.name;
  }
  EXPECT_EQ(found, names.size()) << "a named request is gone";
}

// Requests without an allocation where the per-node cuts prove every
// boundary dead one at a time (two large teams, each past 20 s that way):
// once the search has run a while, a proof of the whole request ends it, and
// the walk unwinds with the same empty answer and its state restored.
TEST(FastSearch, WholeRequestProofEndsTheWalkWithTheEmptyAnswer) {
  const std::vector<std::string> names = {"sweep team 902", "sweep team 1022"};
  std::size_t found = 0;
  for (const instances::Instance& instance : instances::hardForFastSearch()) {
    if (std::none_of(names.begin(), names.end(),
                     [&](const std::string& name) { return instance.name.find(name) != std::string::npos; })) {
      continue;
    }
    ++found;
    FastSearchStats stats;
    const SolveResult result = fastOnPreparedState(instance.input, &stats);
    EXPECT_TRUE(result.solutions.empty()) << instance.name;
    EXPECT_FALSE(result.tooMany) << instance.name;
    EXPECT_TRUE(stats.wholeRequestProven) << instance.name;
  }
  EXPECT_EQ(found, names.size()) << "a named request is gone";
}

// More seeds, outside the suite's time: VELMORA_DIFFERENTIAL_SEEDS=FIRST:COUNT
// runs COUNT seeds from FIRST, 20,000 requests each, half in negative mode.
TEST(Differential, ExtraSeedsFromTheEnvironment) {
  const char* seeds = std::getenv("VELMORA_DIFFERENTIAL_SEEDS");
  if (seeds == nullptr) GTEST_SKIP() << "VELMORA_DIFFERENTIAL_SEEDS not set";
  const std::string text = seeds;
  const std::size_t colon = text.find(':');
  const uint64_t first = std::stoull(text.substr(0, colon));
  const uint64_t count = colon == std::string::npos ? 1 : std::stoull(text.substr(colon + 1));
  for (uint64_t seed = first; seed < first + count; ++seed) {
    compareRandomRequests(seed, 20000, 50);
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace velmora
