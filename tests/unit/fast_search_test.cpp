// The fast search on requests the literal search cannot finish: its depth and
// its answer where the answer is known by hand.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "dead_states.hpp"
#include "fast_model.hpp"
#include "fast_search.hpp"
#include "joint_pieces.hpp"
#include "json_write.hpp"
#include "model.hpp"
#include "solve.hpp"
#include "solver_fixtures.hpp"
#include "../../bench/search_instances.hpp"

namespace velmora {
namespace {

using testing::level;
using testing::request;
using testing::teacher;

TEST(DeadStates, RemembersKeysAcrossGrowthAndStopsAtItsBudget) {
  // Three-word keys; the set grows from 1,024 slots by doubling.
  DeadStates roomy;
  roomy.reset(3, std::size_t{1} << 20);
  for (uint64_t i = 0; i < 5000; ++i) {
    const uint64_t key[3] = {i, i * 7, 1};
    roomy.insert(key);
  }
  EXPECT_EQ(roomy.size(), 5000u);
  for (uint64_t i = 0; i < 5000; ++i) {
    const uint64_t present[3] = {i, i * 7, 1};
    const uint64_t absent[3] = {i, i * 7, 2};
    ASSERT_TRUE(roomy.contains(present)) << i;
    ASSERT_FALSE(roomy.contains(absent)) << i;
  }

  // A budget too small to grow: the first 512 keys are kept, later ones are
  // dropped and never reported as present.
  DeadStates tight;
  tight.reset(3, 1024);
  for (uint64_t i = 0; i < 2000; ++i) {
    const uint64_t key[3] = {i, 0, 0};
    tight.insert(key);
  }
  EXPECT_EQ(tight.size(), 512u);
  const uint64_t kept[3] = {0, 0, 0};
  const uint64_t dropped[3] = {1999, 0, 0};
  EXPECT_TRUE(tight.contains(kept));
  EXPECT_FALSE(tight.contains(dropped));
  EXPECT_LE(tight.bytes(), std::size_t{64} << 10);
}

// A request's model with its joint deal ready, for the tables below.
struct JointFixture {
  explicit JointFixture(const InputData& input) : state(prepareState(input)) {
    EXPECT_TRUE(buildFastModel(state, model));
    joint.reset(model);
  }
  SolverState state;
  FastModel model;
  JointPieces joint;
};

// The joint deal at a block boundary, on two levels: 6e, three classes of
// 8 half-hours (shares 4 and 4), then 3e, two of 7 (shares 3 and 4). Each
// case gives the two teachers' windows of load increase and levels left by
// hand; the deal must exist exactly when the classes can be cut that way.
TEST(JointPieces, DealsExactlyWhenTheClassesLeftFitEveryWindowAtOnce) {
  struct Case {
    const char* what;
    Poids lowA, highA, lowB, highB;
    int64_t levelsA, levelsB;
    int64_t splits;
    std::vector<std::string> evitesB;  // levels B must not take
    std::vector<std::string> requisB;  // levels B must hold
    bool deal;
    bool heldB = false;  // B holds 6e already: taking more of it costs no level
    bool heldA = false;
    unsigned kindsA = 7;  // the pieces A may take of 6e: 1 wholes, 2 firsts, 4 seconds
  };
  const std::vector<Case> cases = {
      {"wholes only: A the 6e, B the 3e", 24, 24, 14, 14, 2, 2, 0, {}, {}, true},
      // 38 = 19 + 19: 19 = 8 + 4 + 7, one 6e split between them.
      {"one 6e split", 19, 19, 19, 19, 2, 2, 1, {}, {}, true},
      {"the same without a split left", 19, 19, 19, 19, 2, 2, 0, {}, {}, false},
      // 27 = 3 × 8 + 3 and 11 = 7 + 4: a 3e class split 3 + 4.
      {"one 3e split, its shares unequal", 27, 27, 11, 11, 2, 2, 1, {}, {}, true},
      // 6e alone gives multiples of 4, 3e alone at most 14.
      {"one level each, windows that need both", 19, 19, 19, 19, 1, 1, 5, {}, {}, false},
      {"B may not take 3e", 19, 19, 19, 19, 2, 2, 5, {"3e"}, {}, false},
      {"B must hold 6e: it does with one class", 30, 30, 8, 8, 2, 2, 0, {}, {"6e"}, true},
      {"B must hold 3e but its window is a 6e class", 30, 30, 8, 8, 2, 2, 0, {}, {"3e"}, false},
      // 30 = 2 × 8 + 2 × 7: B needs both levels, with one level left.
      {"B holds 6e: its one level left opens 3e", 8, 8, 30, 30, 2, 1, 0, {}, {}, true, true},
      {"B holds no level: one level left is one level", 8, 8, 30, 30, 2, 1, 0, {}, {}, false},
      // 8 = 4 + 4: A may take no whole 6e and no other level.
      {"A takes two 6e shares, wholes barred", 8, 8, 30, 30, 0, 2, 2, {}, {}, true, false, true, 6},
      {"A may take wholes only", 4, 4, 34, 34, 0, 2, 2, {}, {}, false, false, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    JointFixture fixture(request({{"6e", level(4, 3)}, {"3e", level(3.5, 2)}},
                                 {teacher("A", 0, 100, 3, 5), teacher("B", 0, 100, 3, 5, c.requisB, c.evitesB)},
                                 c.splits));
    ASSERT_EQ(fixture.model.blocks.size(), 2u);
    const FastModel& model = fixture.model;
    JointPieces& joint = fixture.joint;
    std::vector<JointPieces::Teacher> teachers(2);
    teachers[0] = {c.lowA, c.highA, c.levelsA, model.pieceLimit(0, 0), c.kindsA, c.heldA};
    teachers[1] = {c.lowB, c.highB, c.levelsB, model.pieceLimit(1, 0), 7, c.heldB};
    // In either order of the teachers.
    EXPECT_EQ(joint.mayDeal(0, 3, c.splits, teachers, 1000000), c.deal);
    EXPECT_EQ(joint.mayDeal(0, 3, c.splits, teachers, 1000000, false, true), c.deal);
    // Out of steps the walk cuts nothing that has a deal. (Before its first
    // step, the bounds on each set of levels may already prove that none
    // exists.)
    EXPECT_TRUE(joint.mayDeal(0, 3, c.splits, teachers, 0) || !c.deal);
  }
}

// The joint deal where teachers must hold levels of few classes: 6e, one or
// two classes of 8 half-hours (shares 4 and 4), then 3e, one of 7 (shares 3
// and 4), three teachers with wide windows. Each teacher that must hold a
// level needs a piece of it of its own, and a class gives two pieces only
// when split: the deal exists exactly when the splits left make enough
// pieces, over both levels at once.
TEST(JointPieces, GivesEveryTeacherAPieceOfEachLevelItMustHold) {
  struct Case {
    const char* what;
    int64_t classes6e;
    std::vector<std::vector<std::string>> requis;  // per teacher A, B, C
    int64_t splits;
    bool deal;
  };
  const std::vector<Case> cases = {
      {"two must hold the one 3e class, split once", 1, {{"3e"}, {"3e"}, {}}, 1, true},
      {"two must hold the one 3e class, no split left", 1, {{"3e"}, {"3e"}, {}}, 0, false},
      {"three must hold the one 3e class", 1, {{"3e"}, {"3e"}, {"3e"}}, 2, false},
      {"two must hold both levels, two splits", 1, {{"6e", "3e"}, {"6e", "3e"}, {}}, 2, true},
      {"two must hold both levels, one split", 1, {{"6e", "3e"}, {"6e", "3e"}, {}}, 1, false},
      // Two 6e classes give A and B one each: only the 3e class is split.
      {"two 6e classes, one split", 2, {{"6e", "3e"}, {"6e", "3e"}, {}}, 1, true},
      {"three must hold 3e and 6e, two 6e classes", 2, {{"6e", "3e"}, {"6e", "3e"}, {"6e", "3e"}}, 3, false},
      {"three must hold 6e, two 6e classes, one split", 2, {{"6e"}, {"6e"}, {"6e"}}, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    JointFixture fixture(request({{"6e", level(4, c.classes6e)}, {"3e", level(3.5, 1)}},
                                 {teacher("A", 0, 100, 3, 5, c.requis[0]), teacher("B", 0, 100, 3, 5, c.requis[1]),
                                  teacher("C", 0, 100, 3, 5, c.requis[2])},
                                 c.splits));
    ASSERT_EQ(fixture.model.blocks.size(), 2u);
    std::vector<JointPieces::Teacher> teachers(3);
    for (std::size_t t = 0; t < 3; ++t) teachers[t] = {0, 100, 2, fixture.model.pieceLimit(t, 0), 7, false};
    JointPieces& joint = fixture.joint;
    for (const bool otherOrder : {false, true}) {
      EXPECT_EQ(joint.mayDeal(0, static_cast<std::size_t>(c.classes6e), c.splits, teachers, 1000000, false,
                              otherOrder),
                c.deal);
      EXPECT_FALSE(joint.gaveUp());
      // Where a deal exists, the pieces the later teachers must hold steer
      // the walk straight to it: one step per teacher and level and one at
      // each teacher's end, never backing up (a bound kept stale as the walk
      // goes down and up lets it into dead ends).
      if (c.deal) {
        EXPECT_EQ(joint.steps(), 9);
      }
    }
  }
}

// The fast search's answer to the benchmark's request whose name starts with
// `name`, as a digest of its bytes as the solve endpoint writes them (FNV-1a,
// the same on every platform), for requests no literal search finishes on.
struct KeptAnswer {
  uint64_t digest = 0;
  std::string head;  // the first bytes, to show where it went wrong
  FastSearchStats stats;
};

KeptAnswer keptAnswer(const std::string& name) {
  KeptAnswer kept;
  for (const instances::Instance& instance : instances::hardForFastSearch()) {
    if (instance.name.rfind(name, 0) != 0) continue;
    SolverState s = prepareState(instance.input);
    fastSearch(s, &kept.stats);
    SolveResponse response;
    response.Solutions = std::move(s.solutions);
    response.TooMany = s.tooMany;
    std::string bytes;
    EXPECT_EQ(writeCompact(response, bytes), "");
    kept.digest = 0xcbf29ce484222325ull;
    for (unsigned char c : bytes) kept.digest = (kept.digest ^ c) * 0x100000001b3ull;
    kept.head = bytes.substr(0, 200);
    return kept;
  }
  ADD_FAILURE() << name << " is no longer among the benchmark's requests";
  return kept;
}

// A large team whose mixes of its first level's ten classes of 4 h nearly
// all leave the levels after it impossible to share out: the joint deal with
// alike levels pooled then runs deep inside the first level and cuts there.
// No literal search finishes on it; its answer (50 allocations and too many)
// must stay the one the walk gave before that cut.
TEST(FastSearch, PooledDealDeepInsideALevelKeepsTheAnswer) {
  const KeptAnswer kept = keptAnswer("sweep team 972");
  EXPECT_EQ(kept.digest, 0x2f0cc719a7b705c4ull) << kept.head;
  EXPECT_GT(kept.stats.pooledInsideCuts, 0);
}

// A school whose first allocation comes after the whole request's proofs are
// first asked (200 ms of CPU), where the joint deal of every class runs out of
// steps: a proof that ran out must not end the walk. Its answer (50
// allocations and too many) is the one kept from before those proofs changed.
// On a machine fast enough to find the first allocation before them, the
// test still holds, without asking them.
TEST(FastSearch, WholeRequestProofThatRunsOutKeepsTheAnswer) {
  const KeptAnswer kept = keptAnswer("climb school 926");
  EXPECT_EQ(kept.digest, 0xcd9f38a054b0b7b2ull) << kept.head;
}

// Two schools the hill-climb found, whose first level's mixes nearly all
// leave too few pieces for the teachers' minimums, or no deal of the later
// levels: the pieces of the first level's last classes are dealt with their
// lighter and heavier shares apart, children short of pieces are cut from
// their parent, and the joint deal's walks run where they pay inside the
// level. No literal search finishes on them; their answers (50 allocations
// and too many) must stay those the walk gave before these cuts.
TEST(FastSearch, CutsInsideTheFirstLevelKeepTheClimbsAnswers) {
  const KeptAnswer nine = keptAnswer("climb school 1171/");
  EXPECT_EQ(nine.digest, 0x18c5ef3dc7ba66faull) << nine.head;
  EXPECT_GT(nine.stats.pooledInsideCuts, 0);
  const KeptAnswer eight = keptAnswer("climb school 1171a/");
  EXPECT_EQ(eight.digest, 0x108e830de6cf4780ull) << eight.head;
}

#ifndef _WIN32
TEST(FastSearch, LargestRequestRecursesWithinAOneMebibyteStack) {
  // kMaxClasses alike classes of one half-hour for two teachers, one split
  // allowed: the first allocation gives A everything, then A gives up one
  // class at a time. One frame per class, on a 1 MiB stack.
  struct Run {
    InputData input = request({{"6e", level(0.5, kMaxClasses)}},
                              {teacher("A", 0, 1000, 0, kMaxClasses), teacher("B", 0, 1000, 0, kMaxClasses)},
                              1);
    SolveResult result;
  } run;
  ASSERT_EQ(requestSizeFault(run.input), "");
  ASSERT_TRUE(testing::runOnStack(1 << 20, [&run] { run.result = Solve(run.input); }));

  ASSERT_EQ(run.result.solutions.size(), 50u);
  EXPECT_TRUE(run.result.tooMany);
  EXPECT_EQ(run.result.solutions[0].at("A").Details,
            (std::vector<std::string>{"1000 classes de 6e (classe entière)"}));
  EXPECT_TRUE(run.result.solutions[0].at("B").Details.empty());
  // Then the last class goes whole to B, before any split.
  EXPECT_EQ(run.result.solutions[1].at("A").Details,
            (std::vector<std::string>{"999 classes de 6e (classe entière)"}));
  EXPECT_EQ(run.result.solutions[1].at("B").Details,
            (std::vector<std::string>{"1 classe de 6e (classe entière)"}));
}
#endif

// A search that nobody waits for any more ends soon after another thread
// raises its stop flag, undoing its placements on the way out, and says the
// answer is incomplete.
TEST(StopRequest, RaisedFromAnotherThreadEndsTheLiteralSearch) {
  SolverState state = prepareState(testing::slowForBothSearches());
  std::atomic<bool> stop{false};
  state.stopRequest = &stop;
  std::thread search([&state] { state.backtrack(0); });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  stop.store(true);
  search.join();

  EXPECT_TRUE(state.stopped);
  EXPECT_FALSE(state.tooMany);
  EXPECT_TRUE(state.solutions.empty());
  for (Poids load : state.teacherPoids) EXPECT_EQ(load, 0);
  EXPECT_EQ(state.currentShared, 0);
}

// The fast search reads the flag on the same schedule: raised before the
// start, it ends at the first reading, after kStopCheckNodes nodes entered.
// Its node count also holds the children cut before entry, up to one per
// option.
TEST(StopRequest, RaisedBeforeTheStartEndsTheFastSearchAtItsFirstReading) {
  const InputData input = testing::slowForBothSearches();
  std::atomic<bool> stop{true};

  SolverState state = prepareState(input);
  state.stopRequest = &stop;
  fastSearch(state);
  EXPECT_TRUE(state.stopped);
  const int64_t options = static_cast<int64_t>(state.teachers.size() * state.teachers.size());
  EXPECT_LE(state.backtrackCalls, SolverState::kStopCheckNodes * (options + 1));

  const SolveResult solved = Solve(input, &stop);
  EXPECT_TRUE(solved.stopped);
  EXPECT_FALSE(solved.tooMany);
  const ExistsResult exists = HasSolution(input, &stop);
  EXPECT_TRUE(exists.stopped);
}

// Raised from another thread while Solve runs.
TEST(StopRequest, RaisedFromAnotherThreadEndsSolve) {
  const InputData input = testing::slowForBothSearches();
  std::atomic<bool> stop{false};
  SolveResult result;
  std::thread search([&] { result = Solve(input, &stop); });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  stop.store(true);
  search.join();
  EXPECT_TRUE(result.stopped);
}

}  // namespace
}  // namespace velmora
