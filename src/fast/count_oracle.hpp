// Whether any acceptable allocation completes a node, asked of the counting
// model (best/count_model.hpp, walked by exist_walk.hpp): the classes left as counts of pieces per level
// and kind, the teachers' remaining windows as limits, all teachers and levels
// weighed at once. Where the per-teacher bounds and the deal walks need many
// small proofs, the counting walk remembers the states that finish and proves
// the whole subtree empty in one go. It never changes the search's order: it
// only tells the walk that a subtree holds no acceptable allocation.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "count_model.hpp"
#include "exist_walk.hpp"
#include "fast_model.hpp"

namespace velmora::fast_walk {

class CountOracle {
 public:
  enum class Answer { kNone, kSome, kUnknown };

  // What the teachers hold at the node asked about: the search's state, or
  // one rebuilt for a node above it (per teacher its load and levels held,
  // and [teacher * levels + level] its classes of each level).
  struct Held {
    const Poids* loads = nullptr;
    const int64_t* levelsHeld = nullptr;
    const int64_t* levelCounts = nullptr;
    std::size_t levels = 0;
    int64_t count(std::size_t t, LevelId level) const { return levelCounts[t * levels + level]; }
  };

  // Ready for the head of `m` when every class has a weight of 0 or more
  // (the counting model does not take negative weights) and there are four
  // levels at most. Reads the state's stop request while it walks.
  void reset(const SolverState& state, const FastModel& m);
  bool enabled() const { return enabled_; }

  // At node k of block b, `inBlock` classes of the block and `splitsLeft`
  // splits left, `held` the search's state there (nullptr: the root, where
  // nobody holds anything yet): kNone when no acceptable allocation completes
  // the node, kSome when one does, kUnknown when the walk used `budget` of
  // the thread's CPU time.
  // Inside a block a teacher may take of it what its limit per level leaves
  // beside the pieces it holds there, and holding the level already costs it
  // no more levels; which of the block's classes are split, and who shares
  // them, is not followed (only the number of splits left), which only widens
  // what the model allows, so kNone still proves the subtree empty. Measured
  // on "climb school 925": with a teacher's held pieces left out, the asks
  // inside blocks proved less and the search took 3.0 s; with them, 2.4 s.
  Answer exists(const SolverState* held, std::size_t b, int64_t inBlock, int64_t splitsLeft,
                std::chrono::nanoseconds budget, bool resume = false);
  // `resume`: the same question as the last ask in the same `walk`, which
  // answered kUnknown (the caller tells by lastAsk(walk)): the walk goes on
  // where it stopped. Two walks keep their memory apart, so that asks about
  // smaller questions in one leave a larger question's walk to resume in the
  // other; asks about the root (`held` nullptr in the overload above) keep a
  // third to themselves, so that asks below nodes between two of them do not
  // make the root's walk start over.
  static constexpr std::size_t kWalks = 3;
  static constexpr std::size_t kRootWalk = 2;
  // `firstOption`: inside block b, the walk's first option still open to the
  // block's classes (the option of the class placed last): teachers before it
  // take no more whole classes there.
  Answer exists(const Held& held, std::size_t b, int64_t inBlock, int64_t splitsLeft,
                std::chrono::nanoseconds budget, bool resume = false, std::size_t walk = 0,
                std::size_t firstOption = 0);
  // Numbers the asks: a question may resume only while this is the number
  // its own last ask got in that walk.
  uint64_t lastAsk(std::size_t walk = 0) const { return walkAsk_[walk]; }
  // After kUnknown: whether asking the same question again with more time
  // may answer it.
  bool mayResume(std::size_t walk) const { return walks_[walk].mayResume(); }
  // For tests: each walk keeps at most `most` choices of one teacher (see
  // ExistWalk::keepChoicesUpTo); whether a walk's last listing left one
  // teacher unlisted.
  void keepChoicesUpTo(std::size_t most) {
    for (ExistWalk& walk : walks_) walk.keepChoicesUpTo(most);
  }
  bool leftOneUnlisted(std::size_t walk) const { return walks_[walk].leftOneUnlisted(); }

 private:
  static constexpr std::size_t kMostLevels = 4;
  Answer ask(const Held* held, std::size_t b, int64_t inBlock, int64_t splitsLeft,
             std::chrono::nanoseconds budget, bool resume, std::size_t walk, std::size_t firstOption);
  uint64_t asks_ = 0;
  uint64_t walkAsk_[kWalks] = {};  // per walk, the number of its last ask
  const FastModel* m_ = nullptr;
  const SolverState* state_ = nullptr;
  bool enabled_ = false;
  best::CountModel full_;      // all the head's levels, the teachers' limits as received
  best::CountModel residual_;  // scratch: what is left below one node
  ExistWalk::FirstLevel first_;  // scratch: what the teachers may still take of its first level
  ExistWalk walks_[kWalks];
};

}  // namespace velmora::fast_walk
