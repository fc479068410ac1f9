// The counting model asked about the subtree below a node past the first
// level, where allocations are rare: a level boundary's subtree can hold
// hundreds of thousands of nodes, every one of them cut by its own small
// proof, when the joint deal of the classes left gives up there, and a level's
// mixes of teachers can all be dead at the next boundary; the counting model
// proves such a subtree empty in a few milliseconds. It is asked only where
// the search has already spent time: once a subtree has run
// kSubtreeProofAfter without an acceptable allocation (and again as that time
// grows), and on entry at the boundaries of a level whose dead subtrees have
// taken that long on average. A proof ends the subtree: the walk returns to
// its node, and a boundary's state is remembered as dead. The order of the
// walk, hence the answer, is unchanged. The first level's nodes are left to
// the whole request's proof: asked there, the model mostly ran out of time.
#include <algorithm>

#include "search_walk.hpp"
#include "thread_clock.hpp"

namespace velmora::fast_walk {

namespace {
constexpr std::chrono::nanoseconds kNever = std::chrono::nanoseconds::max();
// Below this an ask would spend its budget listing the teachers' choices.
constexpr std::chrono::nanoseconds kLeastAsk = std::chrono::milliseconds(1);
constexpr std::chrono::nanoseconds kTestAsk = std::chrono::seconds(60);
constexpr std::chrono::nanoseconds kTestSlice = std::chrono::microseconds(1);
}  // namespace

// On entry at boundary k of block b, after the other tests: whether the
// counting model proves the subtree empty.
bool FastSearch::subtreeEmptyOnEntry(std::size_t k, std::size_t b) {
  if (!oracle_.enabled() || b == 0 || asksAtEveryNode()) return false;
  const std::chrono::nanoseconds before = threadCpuTime();
  std::chrono::nanoseconds budget = kTestAsk;
  if (asks_ == CountingAsks::kTimed) {
    const DeadTime& dead = deadTime_[b];
    if (dead.count == 0 || dead.total < kSubtreeProofAfter * dead.count) return false;
    const std::chrono::nanoseconds spare = (before - searchStart_) / kSubtreeProofShare - wasted_;
    budget = std::min(dead.total / dead.count / kSubtreeProofShare, spare);
    if (budget < kLeastAsk) return false;
  }
  const CountOracle::Answer answer = askAbout(k, k, b, budget);
  clock_ = threadCpuTime();
  if (answer == CountOracle::Answer::kNone) return true;
  wasted_ += clock_ - before;
  return false;
}

// Node k of block b enters the walk's path: its subtree may be asked about
// (not the root's, which the whole request's proof asks about).
void FastSearch::openNode(std::size_t k, std::size_t b) {
  if (!oracle_.enabled() || b == 0) return;
  OpenNode& node = open_[k];
  node.open = true;
  node.k = k;
  node.entered = clock_;
  node.nextAsk = asksAtEveryNode() ? std::chrono::nanoseconds{0} : clock_ + kSubtreeProofAfter;
  node.acceptable = acceptable_;
  node.lastAsk = 0;
  node.spent = std::chrono::nanoseconds{0};
}

// Node k of block b leaves the path; `dead`: its subtree was walked (or
// proven) without an acceptable allocation, and a boundary's time counts for
// its level.
void FastSearch::closeNode(std::size_t k, std::size_t b, bool dead) {
  if (k >= open_.size() || !open_[k].open) return;
  open_[k].open = false;
  if (!dead || k != m_.blocks[b].start) return;
  deadTime_[b].total += clock_ - open_[k].entered;
  ++deadTime_[b].count;
}

// At node k, every kSubtreeCheckNodes nodes: reads the clock, and asks about
// the shallowest subtree on the path that is due, with a share of the time it
// has used. A proof sets unwindTo_ to its node.
void FastSearch::askAboutOpenSubtrees(std::size_t k) {
  nextSubtreeReading_ = s_.backtrackCalls + kSubtreeCheckNodes;
  clock_ = threadCpuTime();
  for (std::size_t above = 1; above < k && above < open_.size(); ++above) {
    OpenNode& boundary = open_[above];
    const std::size_t b = m_.blockOf[above];
    if (!boundary.open || acceptable_ != boundary.acceptable || clock_ < boundary.nextAsk) continue;
    const std::chrono::nanoseconds used = clock_ - boundary.entered;
    const std::chrono::nanoseconds spare = (clock_ - searchStart_) / kSubtreeProofShare - wasted_;
    const std::chrono::nanoseconds budget =
        asks_ == CountingAsks::kEveryNode           ? kTestAsk
        : asks_ == CountingAsks::kEveryNodeInSlices ? std::max(kTestSlice, boundary.spent)
                                                    : std::min(used / kSubtreeProofShare, spare);
    if (budget < kLeastAsk && asks_ != CountingAsks::kEveryNodeInSlices) {
      boundary.nextAsk = clock_ + (kSubtreeProofSpacing - 1) * used;
      continue;
    }
    // A node above, whose last ask ran out of time, keeps the oracle's first
    // walk for its next ask: the nodes below it use the second. Measured on
    // a climb's find, asks taking turns on the nodes of one path each
    // started over, and the one that proved the top node's subtree came
    // late, after 98 ms of walking where its earlier asks had spent 124.
    std::size_t walk = 0;
    for (std::size_t higher = 1; higher < above; ++higher) {
      const OpenNode& node = open_[higher];
      if (node.open && node.lastAsk != 0 && node.walk == 0 && node.lastAsk == oracle_.lastAsk(0)) walk = 1;
    }
    // Its own last ask ran out of time and its walk was not asked since: go on.
    const bool resume =
        boundary.lastAsk != 0 && boundary.walk == walk && boundary.lastAsk == oracle_.lastAsk(walk);
    const CountOracle::Answer answer = askAbout(boundary.k, k, b, budget, resume, walk);
    const std::chrono::nanoseconds after = threadCpuTime();
    boundary.lastAsk = oracle_.lastAsk(walk);
    boundary.walk = walk;
    boundary.spent += after - clock_;
    if (answer == CountOracle::Answer::kNone) {
      // Its earlier asks were steps of this proof after all.
      wasted_ -= boundary.spent - (after - clock_);
      unwindTo_ = boundary.k;
      clock_ = after;
      return;
    }
    wasted_ += after - clock_;
    boundary.nextAsk = answer == CountOracle::Answer::kSome ? kNever
                                                            : after + (kSubtreeProofSpacing - 1) * (after - boundary.entered);
    clock_ = after;
    // Tests ask about every open subtree at every node.
    if (!asksAtEveryNode()) return;
    boundary.nextAsk = std::chrono::nanoseconds{0};
  }
}

// Whether an acceptable allocation completes node kb of block b, the walk
// being at node k below it: the state at kb is the present one less the
// placements of classes kb to k − 1.
CountOracle::Answer FastSearch::askAbout(std::size_t kb, std::size_t k, std::size_t b,
                                         std::chrono::nanoseconds budget, bool resume,
                                         std::size_t walk) {
  heldLoads_ = s_.teacherPoids;
  heldLevels_ = s_.teacherLevelsHeld;
  heldCounts_ = s_.teacherLevelCount;
  int64_t shared = s_.currentShared;
  for (std::size_t c = kb; c < k; ++c) {
    const ClassAssignment& placement = s_.assignments[c];
    const LevelId level = m_.blocks[m_.blockOf[c]].level;
    auto lower = [&](int64_t teacher, Poids piece) {
      const auto t = static_cast<std::size_t>(teacher);
      heldLoads_[t] -= piece;
      if (--heldCounts_[t * levels_ + level] == 0) --heldLevels_[t];
    };
    lower(placement.T1, placement.P1);
    if (placement.Shared) {
      lower(placement.T2, placement.P2);
      --shared;
    }
  }
  const CountOracle::Held held{heldLoads_.data(), heldLevels_.data(), heldCounts_.data(), levels_};
  const int64_t splitsLeft =
      std::min<int64_t>(m_.maxSplits - shared, static_cast<int64_t>(m_.classCount - kb));
  // Inside the block, the option of the class placed last opens node kb's
  // classes (see explore).
  std::size_t firstOption = 0;
  if (kb > m_.blocks[b].start) {
    const ClassAssignment& last = s_.assignments[kb - 1];
    firstOption = last.Shared ? n_ + static_cast<std::size_t>(last.T1) * n_ + static_cast<std::size_t>(last.T2)
                              : static_cast<std::size_t>(last.T1);
  }
  ++stats_.oracleTests;
  const CountOracle::Answer answer =
      oracle_.exists(held, b, static_cast<int64_t>(m_.blocks[b].start + m_.blocks[b].count - kb),
                     splitsLeft, budget, resume, walk, firstOption);
  if (answer == CountOracle::Answer::kUnknown) ++stats_.oracleGaveUp;
  if (answer == CountOracle::Answer::kNone) {
    ++stats_.oracleCuts;
    ++stats_.subtreeProofs;
  }
  return answer;
}

}  // namespace velmora::fast_walk
