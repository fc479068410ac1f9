// The joint deal and the level takes keep what they learnt from one node for
// the next ones of the same search. Asked the same questions, an object that
// has answered many others before must answer exactly as a fresh one.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "fast_model.hpp"
#include "joint_pieces.hpp"
#include "level_takes.hpp"
#include "model.hpp"
#include "reach_sets.hpp"
#include "solver_fixtures.hpp"

namespace velmora {
namespace {

using testing::level;
using testing::request;
using testing::teacher;

// 6e: four classes of 8 half-hours (shares 4 and 4); 5e and 3e: four and
// three of 7 (shares 3 and 4), which the joint deal may pool.
struct School {
  SolverState state;
  FastModel model;
  ReachSets reach;
  School()
      : state(prepareState(request({{"6e", level(4, 4)}, {"5e", level(3.5, 4)}, {"3e", level(3.5, 3)}},
                                   {teacher("A", 10, 4, 3, 3), teacher("B", 10, 4, 3, 3, {"5e"}),
                                    teacher("C", 10, 4, 2, 4, {}, {"6e"})},
                                   3))) {
    if (buildFastModel(state, model)) reach.build(model);
  }
};

// One question at a node of block b: the block's classes left, the splits
// left, and each teacher's window, levels left, pieces and kinds. Teachers'
// parts are drawn from a few per teacher, so that later questions share
// teachers, and runs of teachers, with earlier ones; enough of them that the
// kept descriptions pass their bound and start again.
struct Question {
  std::size_t b = 0, inBlock = 0;
  int64_t splits = 0;
  bool pooled = false;
  std::vector<JointPieces::Teacher> teachers;
};

std::vector<Question> questions(const FastModel& model, uint32_t seed, int count) {
  std::mt19937 random(seed);
  auto draw = [&](int64_t from, int64_t to) {
    return std::uniform_int_distribution<int64_t>(from, to)(random);
  };
  const std::size_t n = model.teacherCount;
  // Per teacher and block, a few parts to choose from: one drawn, the others
  // each differing from it in one thing only, so that a question kept under
  // too coarse a description would be answered for another.
  constexpr std::size_t kChoices = 8;
  std::vector<JointPieces::Teacher> parts(n * model.blocks.size() * kChoices);
  for (std::size_t at = 0; at < parts.size(); at += kChoices) {
    JointPieces::Teacher& part = parts[at];
    // low: an offset from an even share of the weight left, set per question.
    part.low = draw(-6, 2);
    part.high = draw(1, 6);
    part.levelsLeft = draw(2, 3);
    part.pieces = static_cast<std::size_t>(draw(2, 4));
    part.kinds = static_cast<unsigned>(draw(1, 7));
    part.held = draw(0, 1) == 1;
    for (std::size_t c = 1; c < kChoices; ++c) parts[at + c] = part;
    parts[at + 1].low -= 1;
    parts[at + 1].high += 1;  // the same top
    parts[at + 2].high -= 1;
    parts[at + 3].levelsLeft -= 1;
    parts[at + 4].pieces -= 1;
    parts[at + 5].kinds ^= 1u << draw(0, 2);
    parts[at + 6].held = !part.held;
    parts[at + 7].low += 1;
    parts[at + 7].high -= 1;
  }
  std::vector<Question> out(static_cast<std::size_t>(count));
  for (Question& q : out) {
    q.b = static_cast<std::size_t>(draw(0, static_cast<int64_t>(model.blocks.size()) - 1));
    q.inBlock = static_cast<std::size_t>(draw(1, static_cast<int64_t>(model.blocks[q.b].count)));
    q.splits = draw(0, 3);
    q.pooled = draw(0, 1) == 1;
    q.teachers.resize(n);
    Poids left = static_cast<Poids>(q.inBlock) * model.blocks[q.b].weight;
    for (std::size_t later = q.b + 1; later < model.blocks.size(); ++later) {
      left += static_cast<Poids>(model.blocks[later].count) * model.blocks[later].weight;
    }
    for (std::size_t t = 0; t < n; ++t) {
      JointPieces::Teacher part =
          parts[(t * model.blocks.size() + q.b) * kChoices + static_cast<std::size_t>(draw(0, kChoices - 1))];
      part.pieces = std::min(part.pieces, q.inBlock);
      part.low = std::max<Poids>(0, left / static_cast<Poids>(n) + part.low);
      part.high += part.low;
      q.teachers[t] = part;
    }
  }
  return out;
}

TEST(KeptAnswers, JointDealAnswersAsAFreshWalkAfterManyOthers) {
  const School school;
  ASSERT_EQ(school.model.blocks.size(), 3u);
  JointPieces kept;
  kept.reset(school.model);
  int64_t keptSteps = 0, freshSteps = 0, deals = 0, none = 0;
  for (const Question& q : questions(school.model, 7, 20000)) {
    JointPieces fresh;
    fresh.reset(school.model);
    const bool expected = fresh.mayDeal(q.b, q.inBlock, q.splits, q.teachers, 1000000, q.pooled);
    ASSERT_FALSE(fresh.gaveUp());
    freshSteps += fresh.steps();
    ASSERT_EQ(kept.mayDeal(q.b, q.inBlock, q.splits, q.teachers, 1000000, q.pooled), expected)
        << "block " << q.b << ", " << q.inBlock << " classes, " << q.splits << " splits";
    keptSteps += kept.steps();
    (expected ? deals : none) += 1;
  }
  // Both answers are common, and what was kept saves steps.
  EXPECT_GT(deals, 100);
  EXPECT_GT(none, 100);
  EXPECT_LT(keptSteps, freshSteps);
}

TEST(KeptAnswers, LevelTakesAnswerAsAFreshTestAfterManyOthers) {
  const School school;
  ASSERT_TRUE(school.reach.enabled());
  LevelTakes kept;
  kept.reset(school.model, school.reach.bits());
  int64_t fits = 0, cut = 0;
  for (const Question& q : questions(school.model, 11, 4000)) {
    std::vector<LevelTakes::Window> windows(q.teachers.size());
    for (std::size_t t = 0; t < q.teachers.size(); ++t) {
      const JointPieces::Teacher& part = q.teachers[t];
      windows[t] = {part.low, part.high, part.levelsLeft, part.held, part.pieces, part.kinds};
    }
    LevelTakes fresh;
    fresh.reset(school.model, school.reach.bits());
    const bool expected = fresh.feasible(q.b, q.inBlock, q.splits, windows);
    ASSERT_EQ(kept.feasible(q.b, q.inBlock, q.splits, windows), expected)
        << "block " << q.b << ", " << q.inBlock << " classes, " << q.splits << " splits";
    (expected ? fits : cut) += 1;
  }
  EXPECT_GT(fits, 100);
  EXPECT_GT(cut, 100);
}

}  // namespace
}  // namespace velmora
