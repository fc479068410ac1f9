// The best allocations and the total by counting, against the plain listing
// of every allocation the search meets: the same records in the same order,
// the same total, for every criterion.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "../../bench/page_requests.hpp"
#include "best.hpp"
#include "listing.hpp"
#include "model.hpp"
#include "json_write.hpp"
#include "solve.hpp"
#include "state_table.hpp"

namespace velmora::best {
namespace {

std::string requestText(const InputData& input) {
  std::string out;
  writeCompact(input, out);
  return out;
}

// The answer's solutions as /api/solve writes them.
std::string wire(const std::vector<Solution>& solutions) {
  SolveResponse response;
  if (!solutions.empty()) response.Solutions = solutions;
  std::string out;
  writeCompact(response, out);
  return out;
}

// Small requests of every shape the count model must get right: weights 0
// and 1 (whole and share alike), even and odd weights, duplicate names (the
// record shows the later), required and avoided levels, tight limits, up to
// three split classes. Every other request is roomy (more overtime, lower
// bases, splits allowed), so that many have more than 50 allocations and the
// ranking, not the cap, decides which are shown.
class SmallRequests {
 public:
  explicit SmallRequests(uint64_t seed) : rng_(seed) {}

  InputData next() {
    static const std::vector<std::string> kLevels = {"6e", "5e", "4e", "3e", "2nde"};
    InputData input;
    input.MaxNiv = 3;
    const bool roomy = pick(0, 1) == 0;
    input.MaxShared = roomy ? pick(1, 3) : pick(0, 2) == 0 ? 0 : pick(-1, 3);
    const int64_t teacherCount = pick(0, 30) == 0 ? 0 : pick(1, 4);
    StructureMap structure;
    double hours = 0;
    int64_t classes = 0;
    const int64_t budget = teacherCount >= 4 ? 5 : 7;
    for (const std::string& name : kLevels) {
      if (pick(0, 9) < 4) continue;
      LevelConfig level;
      level.Classes = std::min<int64_t>(pick(0, 3), budget - classes);
      classes += level.Classes;
      const int64_t roll = pick(0, 9);
      level.HeuresCE = roll == 0 ? 0.0 : roll == 1 ? 0.5 : static_cast<double>(pick(2, 10)) / 2;
      level.Q = pick(0, 3) == 0;
      hours += static_cast<double>(level.Classes) * (level.HeuresCE + (level.Q ? 0.5 : 0));
      structure[name] = level;
    }
    input.Structure = structure;
    const int64_t fair = teacherCount > 0 ? static_cast<int64_t>(hours) / teacherCount : 0;
    std::vector<TeacherConfig> teachers;
    for (int64_t t = 0; t < teacherCount; ++t) {
      TeacherConfig teacher;
      teacher.Name = pick(0, 9) == 0 ? "PROF 1" : "PROF " + std::to_string(t + 1);
      teacher.Base = std::max<int64_t>(0, fair - (roomy ? pick(2, 6) : pick(0, 4)));
      teacher.HsaMax = pick(0, 29) == 0 ? -1 : roomy ? pick(3, 10) : pick(0, 6);
      teacher.MaxNiv = pick(0, 3) == 0 ? pick(1, 2) : 0;
      teacher.MaxClassesPerLvl = pick(0, 3) == 0 ? pick(1, 2) : 0;
      teacher.Requis = std::vector<std::string>{};
      teacher.Evite = std::vector<std::string>{};
      for (const std::string& name : kLevels) {
        const int64_t roll = pick(0, 14);
        if (roll == 0) teacher.Requis->push_back(name);
        if (roll == 1) teacher.Evite->push_back(name);
      }
      teachers.push_back(teacher);
    }
    input.Teachers = teachers;
    return input;
  }

 private:
  int64_t pick(int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(rng_); }
  std::mt19937_64 rng_;
};

void expectSameAnswer(const InputData& input, Criterion by, BestOptions options = {}) {
  const BestResult counted = Best(input, by, nullptr, options);
  const BestResult listed = BestByListing(input, by, nullptr, options);
  const std::string context = std::string(criterionName(by)) + " keep " + std::to_string(options.keep) +
                              (options.byProfiles ? "" : " value by value") + " " + requestText(input);
  ASSERT_TRUE(counted.complete && listed.complete) << context;
  EXPECT_EQ(counted.total, listed.total) << context;
  EXPECT_TRUE(counted.totalExact) << context;
  EXPECT_EQ(counted.tooMany, listed.tooMany) << context;
  EXPECT_EQ(wire(counted.solutions), wire(listed.solutions)) << context;
}

TEST(BestDifferential, SmallRandomRequestsRankAndCountAsTheListing) {
  SmallRequests requests(16);
  int withMore = 0;
  for (int i = 0; i < 3000; ++i) {
    const InputData input = requests.next();
    const Criterion by = static_cast<Criterion>(i % kCriteria);
    // Small requests end value by value within its budget: every other one
    // goes straight to profiles.
    BestOptions options;
    if (i % 2 == 0) options.valueByValueFirst = std::chrono::milliseconds(0);
    expectSameAnswer(input, by, options);
    if (::testing::Test::HasFailure()) return;
    withMore += Best(input, by).tooMany ? 1 : 0;
  }
  RecordProperty("requests_with_more_than_50", withMore);
}

// Few kept: the last combination shown holds more allocations than are
// wanted far more often, and the search's order picks among them across
// split vectors; the ranking value by value, the way taken when the profiles
// outgrow their memory; and memory budgets too small for some profiles.
TEST(BestDifferential, FewKeptAndValueByValueRankAsTheListing) {
  SmallRequests requests(23);
  for (int i = 0; i < 1500; ++i) {
    const InputData input = requests.next();
    BestOptions options;
    options.keep = static_cast<std::size_t>(1 + i % 7);
    options.byProfiles = i % 3 != 0;
    options.valueByValueFirst = std::chrono::milliseconds(0);
    // Budgets that the profiles outgrow now while counting, now while
    // listing, now never: each way the ranking falls back.
    if (i % 3 == 2) options.profileMemory = std::size_t{4096} << (i % 7);
    expectSameAnswer(input, static_cast<Criterion>(i % kCriteria), options);
    if (::testing::Test::HasFailure()) return;
  }
}

// Ranking without counting every allocation, forced by thresholds of a few
// allocations: the same allocations in the same order, and a total that is
// never above the true one, exact at or below the threshold and past it
// otherwise.
TEST(BestDifferential, RankingWithoutCountingAllRanksAsTheListing) {
  SmallRequests requests(31);
  for (int i = 0; i < 2000; ++i) {
    const InputData input = requests.next();
    const Criterion by = static_cast<Criterion>(i % kCriteria);
    BestOptions options;
    options.countingAllFirst = std::chrono::milliseconds(0);
    options.exactTotalUpTo = static_cast<uint64_t>(i % 40);
    options.keep = i % 3 == 0 ? static_cast<std::size_t>(1 + i % 7) : 50;
    const BestResult counted = Best(input, by, nullptr, options);
    const BestResult listed = BestByListing(input, by, nullptr, options);
    const std::string context = std::string(criterionName(by)) + " keep " + std::to_string(options.keep) +
                                " threshold " + std::to_string(options.exactTotalUpTo) + " " + requestText(input);
    ASSERT_TRUE(counted.complete && listed.complete) << context;
    EXPECT_EQ(wire(counted.solutions), wire(listed.solutions)) << context;
    EXPECT_EQ(counted.tooMany, listed.tooMany) << context;
    if (listed.total <= options.exactTotalUpTo) {
      EXPECT_TRUE(counted.totalExact) << context;
    }
    if (counted.totalExact) {
      EXPECT_EQ(counted.total, listed.total) << context;
    } else {
      EXPECT_GT(counted.total, options.exactTotalUpTo) << context;
      EXPECT_LE(counted.total, listed.total) << context;
    }
    if (::testing::Test::HasFailure()) return;
  }
}

// A memo over its budget forgets what it holds while the walk is below a
// state it has read: storing that state's new value must then store it
// again, not look for it forever in the emptied table.
TEST(BestDifferential, AMemoStoresAgainWhatItForgot) {
  const uint64_t key[2] = {7, 3};
  for (bool giveBack : {false, true}) {
    StateTable table(2);
    table.insert(key, 5);
    ASSERT_TRUE(table.update(key, 6));
    EXPECT_EQ(*table.find(key), 6u);
    if (giveBack) table.release(); else table.clear();
    EXPECT_EQ(table.find(key), nullptr);
    EXPECT_FALSE(table.update(key, 9));
    table.insert(key, 9);
    EXPECT_EQ(*table.find(key), 9u);
  }
}

// The reference itself against the literal search: the first 50 allocations
// it meets are Solve's 50, record for record, and it meets a 51st exactly
// when Solve says there are too many.
TEST(BestDifferential, ListingMeetsAllocationsInTheSearchsOrder) {
  SmallRequests requests(7);
  for (int i = 0; i < 1000; ++i) {
    const InputData input = requests.next();
    SolverState state = prepareState(input);
    Watch never(nullptr, std::chrono::steady_clock::time_point::max());
    std::vector<Solution> met;
    bool more = false;
    listAllocations(state, never, [&](SolverState& s) {
      if (met.size() == 50) return !(more = true);
      s.solutions.clear();
      s.addSolution();
      met.push_back(s.solutions.front());
      return true;
    });
    const SolveResult solved = SolveLiteral(input);
    EXPECT_EQ(wire(met), wire(solved.solutions)) << requestText(input);
    EXPECT_EQ(more, solved.tooMany) << requestText(input);
  }
}

}  // namespace
}  // namespace velmora::best

namespace velmora::best {
namespace {

// Page-shaped requests (the benchmark's) with more than 50 and up to about
// 100,000 allocations, against the listing where the listing ends within a
// second. VELMORA_BEST_PAGE_REQUESTS=N compares N of them instead of 8.
TEST(BestDifferential, PageShapedRequestsRankAndCountAsTheListing) {
  const char* wanted = std::getenv("VELMORA_BEST_PAGE_REQUESTS");
  const int target = wanted != nullptr ? std::atoi(wanted) : 8;
  instances::PageRequests requests(5);
  int compared = 0;
  for (int i = 0; i < 20000 && compared < target; ++i) {
    const InputData input = requests.next();
    const Criterion by = static_cast<Criterion>(i % kCriteria);
    // Every other one with value by value cut at once, so that its work is
    // dropped and the profiles rank from scratch.
    BestOptions options;
    if (i % 2 == 0) options.valueByValueFirst = std::chrono::milliseconds(1);
    // Every third ranked without counting all past a thousand allocations.
    if (i % 3 == 1) {
      options.countingAllFirst = std::chrono::milliseconds(0);
      options.exactTotalUpTo = 1000;
    }
    const BestResult counted = Best(input, by, nullptr, options);
    if (!counted.complete || counted.total <= 50 || counted.total > 100000) continue;
    BestOptions bounded;
    bounded.timeBound = std::chrono::milliseconds(1000);
    const BestResult listed = BestByListing(input, by, nullptr, bounded);
    if (!listed.complete) continue;
    ++compared;
    const std::string context = std::string(criterionName(by)) + " " + requestText(input);
    if (counted.totalExact) {
      EXPECT_EQ(counted.total, listed.total) << context;
    } else {
      EXPECT_GT(counted.total, options.exactTotalUpTo) << context;
      EXPECT_LE(counted.total, listed.total) << context;
    }
    EXPECT_EQ(wire(counted.solutions), wire(listed.solutions)) << context;
  }
  EXPECT_EQ(compared, target);
}

}  // namespace
}  // namespace velmora::best
