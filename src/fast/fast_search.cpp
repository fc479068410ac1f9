// The fast search. It walks the same tree of options as the literal
// backtrack, in the same order, with two differences that leave the answer
// unchanged:
//
// 1. Within a level's block of alike classes, the option index never
//    decreases from one class to the next. Any allocation can be re-sorted that
//    way within each block without changing loads, level counts, signature or
//    solution record, and the re-sorted one comes no later in the literal order;
//    in the head (weights 0 and above) every step of it also passes the
//    per-step tests, because the tested quantities only grow. So the first
//    allocation of every signature is still met, in the same order as before.
//    The tail (negative weights, last in class order) allows one exception,
//    explained at exploreTail.
// 2. A subtree is cut when it provably holds no acceptable allocation (one that
//    passes the minimum loads and required levels). Leaves without one reach
//    validate() only to be refused, so skipping them changes nothing.
//
// At a complete allocation the state holds exactly what the literal search
// would hold for it, and validate() and addSolution() decide as they always do.
#include "fast_search.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include "dead_states.hpp"
#include "fast_model.hpp"
#include "joint_pieces.hpp"
#include "level_takes.hpp"
#include "piece_counts.hpp"
#include "reach_sets.hpp"

namespace velmora {

namespace {

// Memory for remembered dead states (growth briefly holds the old arrays as
// well); with the reach tables (16 MiB at most), the piece counts (8 MiB), the
// level takes (4 MiB) and the children's reach memo (4 MiB) a solve stays
// under 50 MB.
constexpr std::size_t kDeadStateBytes = std::size_t{12} << 20;
// Memory for the boundary keys kept during the search.
constexpr std::size_t kBoundaryKeyBytes = std::size_t{1} << 20;
// Memory for the children's reach memo.
constexpr std::size_t kChildReachBytes = std::size_t{4} << 20;
// Steps of one joint deal test before it gives up: in proportion to the
// nodes visited so far, so that the tests cost a bounded share of the search,
// between a floor that lets the first tests finish and a ceiling of a few
// milliseconds.
constexpr int64_t kJointDealStepsPerNode = 64;
constexpr int64_t kJointDealFewSteps = 50000;
constexpr int64_t kJointDealSteps = 3000000;
// Classes into a block after which the joint deal is no longer tested inside it.
constexpr std::size_t kJointInBlockClasses = 3;
// Widest sum set of the joint weight test.
constexpr Poids kMaxJointBits = 8192;
// Levels-left counts fit in the low bits of a dead-state key word; the load
// above them fits since loads stay below 2^51.
constexpr unsigned kSlotBits = 11;

class FastSearch {
 public:
  FastSearch(SolverState& state, const FastModel& model, const ReachSets& reach,
             const PieceCounts& pieces)
      : s_(state),
        m_(model),
        reach_(reach),
        pieces_(pieces),
        n_(model.teacherCount),
        levels_(state.levels.size()) {
    const std::size_t blockTotal = m_.blocks.size();
    const std::size_t allBlocks = blockTotal + m_.tailBlocks.size();
    keyWords_ = 1 + n_;
    // Dead-state keys pack levels left and load into one word each. One key
    // per block is kept while its subtree runs: with hundreds of levels and
    // teachers the keys alone would take megabytes, and states are not
    // remembered (the search stays exact).
    memoOn_ = allBlocks < (std::size_t{1} << kSlotBits) &&
              (allBlocks + 1) * keyWords_ * sizeof(uint64_t) <= kBoundaryKeyBytes;
    if (memoOn_) {
      keys_.assign((allBlocks + 1) * keyWords_, 0);
      dead_.reset(keyWords_, kDeadStateBytes);
    }

    nextTakeable_.assign(n_ * (blockTotal + 1), static_cast<uint32_t>(blockTotal));
    for (std::size_t t = 0; t < n_; ++t) {
      for (std::size_t b = blockTotal; b-- > 0;) {
        const std::size_t after = b + 1;
        nextTakeable_[t * (blockTotal + 1) + b] =
            (after < blockTotal && m_.mayTake[m_.at(t, after)])
                ? static_cast<uint32_t>(after)
                : nextTakeable_[t * (blockTotal + 1) + after];
      }
    }
    // Equal shares pair each two teachers once, the lower index first.
    lastFirstShare_.assign(2 * n_, -1);
    lastSecondShare_.assign(2 * n_, -1);
    for (std::size_t t = 0; n_ >= 2 && t < n_; ++t) {
      const std::size_t last = n_ - 1;
      const std::size_t partner = t == last ? last - 1 : last;
      lastFirstShare_[2 * t] = static_cast<int64_t>(n_ + t * n_ + partner);
      lastSecondShare_[2 * t] = static_cast<int64_t>(n_ + partner * n_ + t);
      if (t < last) lastFirstShare_[2 * t + 1] = static_cast<int64_t>(n_ + t * n_ + last);
      if (t > 0) lastSecondShare_[2 * t + 1] = static_cast<int64_t>(n_ + (t - 1) * n_ + t);
    }
    sets_.assign(n_, nullptr);
    low_.assign(n_, 0);
    narrowLow_.assign(n_, 0);
    narrowHigh_.assign(n_, 0);
    high_.assign(n_, 0);
    const std::size_t jointWords = static_cast<std::size_t>(kMaxJointBits / 64 + 1);
    sums_.assign(jointWords, 0);
    nextSums_.assign(jointWords, 0);
    teacherCounts_.assign(PieceCounts::kMaxShares + 1, 0);
    countSums_.assign(2 * PieceCounts::kMaxShares + 1, 0);
    nextCountSums_.assign(2 * PieceCounts::kMaxShares + 1, 0);
    // One memo per (depth, teacher, slot): with hundreds of teachers and
    // classes that would pass the memory budget, and the child cut is left off.
    childReachOn_ = reach_.enabled() &&
                    static_cast<double>(m_.classCount) * static_cast<double>(n_) * kChildSlots *
                            sizeof(ChildReach) <= static_cast<double>(kChildReachBytes);
    if (childReachOn_) childReach_.assign(m_.classCount * n_ * kChildSlots, ChildReach{});
    depthStamp_.assign(m_.classCount, 0);

    // The tail: where each level's classes end, each tail class's block, and
    // the most weight each teacher could ever take from the tail.
    levelEnd_.assign(levels_, 0);
    for (std::size_t c = 0; c < s_.classes.size(); ++c) levelEnd_[s_.classes[c].level] = c + 1;
    for (std::size_t tb = 0; tb < m_.tailBlocks.size(); ++tb) {
      tailBlockOf_.insert(tailBlockOf_.end(), m_.tailBlocks[tb].count, tb);
    }
    if (reach_.enabled()) {
      levelTakes_.reset(m_, reach_.bits());
      windows_.assign(n_, LevelTakes::Window{});
      // The joint deal reads the windows narrowed by the reach test, and
      // reasons about the head alone.
      jointOn_ = !m_.hasTail();
      if (jointOn_) {
        jointPieces_.reset(m_);
        dealers_.assign(n_, JointPieces::Teacher{});
        jointTally_.assign(blockTotal, JointTally{});
        jointInsideTally_.assign(blockTotal, JointTally{});
      }
    }
    tailCap_.assign(n_, 0);
    for (std::size_t t = 0; n_ > 0 && m_.hasTail() && t < n_; ++t) {
      tailCap_[t] = tailTakeable(t, 0, static_cast<int64_t>(m_.tailBlocks[0].count),
                                 s_.teachers[t].MaxNiv);
    }
  }

  void run(FastSearchStats& stats) {
    // An acceptable allocation needs every required level to have classes.
    if (!m_.requiredLevelWithoutClasses) explore(0, 0);
    stats_.acceptableLeaves = acceptable_;
    stats_.deadStates = static_cast<int64_t>(dead_.size());
    stats_.tableBytes = reach_.bytes() + pieces_.bytes() + dead_.bytes() + levelTakes_.bytes() +
                        childReach_.size() * sizeof(ChildReach);
    stats = stats_;
  }

 private:
  int64_t levelCount(std::size_t t, LevelId level) const {
    return s_.teacherLevelCount[t * levels_ + level];
  }
  void raiseLevel(std::size_t t, LevelId level) {
    if (s_.teacherLevelCount[t * levels_ + level]++ == 0) ++s_.teacherLevelsHeld[t];
  }
  void lowerLevel(std::size_t t, LevelId level) {
    if (--s_.teacherLevelCount[t * levels_ + level] == 0) --s_.teacherLevelsHeld[t];
  }
  // A placement of class k and its undo, in the literal search's steps and
  // exactly reverse order; the head and the tail walks share them.
  void placeWhole(ClassAssignment& placement, std::size_t t, LevelId level, Poids weight) {
    placement = ClassAssignment{false, static_cast<int64_t>(t), weight, 0, 0};
    s_.teacherPoids[t] += weight;
    raiseLevel(t, level);
  }
  void undoWhole(ClassAssignment& placement, std::size_t t, LevelId level, Poids weight) {
    lowerLevel(t, level);
    s_.teacherPoids[t] -= weight;
    placement = ClassAssignment{};
  }
  void placeSplit(ClassAssignment& placement, std::size_t t1, std::size_t t2, LevelId level,
                  Poids p1, Poids p2) {
    placement = ClassAssignment{true, static_cast<int64_t>(t1), p1, static_cast<int64_t>(t2), p2};
    s_.teacherPoids[t1] += p1;
    raiseLevel(t1, level);
    s_.teacherPoids[t2] += p2;
    raiseLevel(t2, level);
    ++s_.currentShared;
  }
  void undoSplit(ClassAssignment& placement, std::size_t t1, std::size_t t2, LevelId level,
                 Poids p1, Poids p2) {
    --s_.currentShared;
    lowerLevel(t2, level);
    s_.teacherPoids[t2] -= p2;
    lowerLevel(t1, level);
    s_.teacherPoids[t1] -= p1;
    placement = ClassAssignment{};
  }
  // The literal search's per-step tests for one teacher and one piece. Loads
  // and pieces stay below 2^51, so the sum cannot overflow.
  bool mayReceive(std::size_t t, LevelId level, Poids piece) const {
    const Teacher& teacher = s_.teachers[t];
    if (s_.teacherPoids[t] + piece > teacher.MaxPoids) return false;
    if (teacher.evites[level]) return false;
    const int64_t count = levelCount(t, level);
    if (count >= teacher.MaxClassesPerLvl) return false;
    return count > 0 || s_.teacherLevelsHeld[t] < teacher.MaxNiv;
  }

  void explore(std::size_t k, std::size_t firstOption);
  void exploreTail(std::size_t k, std::size_t firstOption);
  bool tailMayComplete(std::size_t k, std::size_t tb);
  Poids tailTakeable(std::size_t t, std::size_t tb, int64_t inBlock, int64_t levelsLeft) const;
  bool tailAbsorbable(const Poids* headLoadBound) const;
  bool childFailsReach(std::size_t k, std::size_t b, std::size_t option, bool split,
                       std::size_t r1, std::size_t r2);
  bool teacherReach(std::size_t t, std::size_t b, int64_t inBlock, int64_t splitsLeft,
                    unsigned kinds, Poids& lowest, Poids& highest) const;
  void completeAllocation();
  bool requiredLevelHeld(std::size_t block) const;
  bool mayComplete(std::size_t k, std::size_t b, std::size_t firstOption);
  bool jointWeightReachable(Poids remaining, Poids lowSum, Poids highSum);
  bool wholesAndSharesMatch(std::size_t k, std::size_t b, std::size_t firstOption);
  unsigned pieceKinds(std::size_t t, const LevelBlock& block, std::size_t firstOption) const;
  void boundaryKey(std::size_t b, std::size_t k, uint64_t* key) const;

  SolverState& s_;
  const FastModel& m_;
  const ReachSets& reach_;
  const PieceCounts& pieces_;
  const std::size_t n_;
  const std::size_t levels_;

  bool memoOn_ = false;
  DeadStates dead_;
  std::size_t keyWords_ = 0;
  std::vector<uint64_t> keys_;  // one key per block boundary, kept while its subtree runs
  int64_t acceptable_ = 0;      // complete allocations that passed the loads and levels
  FastSearchStats stats_;

  std::vector<uint32_t> nextTakeable_;  // [t * (blocks + 1) + b]: next block after b t may take
  // [2t + (shares equal ? 1 : 0)]: the last option giving t a first or a
  // second share, −1 when there is none.
  std::vector<int64_t> lastFirstShare_, lastSecondShare_;
  // Scratch of mayComplete, reused at every node.
  std::vector<const uint64_t*> sets_;
  std::vector<Poids> low_, high_;
  // Per teacher, the window of its increase narrowed by the others' (see
  // narrowWindows); read by the boundary tests that follow mayComplete.
  std::vector<Poids> narrowLow_, narrowHigh_;
  bool narrowWindows(Poids remaining, Poids lowSum, Poids highSum);
  std::vector<uint64_t> sums_, nextSums_;
  std::vector<uint64_t> teacherCounts_, countSums_, nextCountSums_;
  // What a teacher contributes to a child's reach test, per node depth k,
  // teacher and slot (what it took of the child's piece, piece kinds); `stamp`
  // tells which visit of depth k filled it.
  struct ChildReach {
    uint64_t stamp = 0;
    bool fits = false;
    Poids lowest = 0, highest = 0;
  };
  static constexpr std::size_t kChildSlots = 5 * 8;
  std::vector<ChildReach> childReach_;
  bool childReachOn_ = false;
  uint64_t visits_ = 0;
  std::vector<uint64_t> depthStamp_;

  std::vector<std::size_t> levelEnd_;     // per level: one past its last class
  std::vector<std::size_t> tailBlockOf_;  // per tail class (from classCount): its tail block
  std::vector<Poids> tailCap_;            // per teacher: most weight (as a positive
                                          // amount) it could take from the whole tail
  std::vector<Poids> headBound_;          // scratch: per teacher, highest load after the head

  LevelTakes levelTakes_;
  std::vector<LevelTakes::Window> windows_;
  JointPieces jointPieces_;
  std::vector<JointPieces::Teacher> dealers_;
  bool jointOn_ = false;
  struct JointTally {
    int64_t tried = 0, cut = 0, skipped = 0;
  };
  // Per block: the tests at its boundaries, and those inside it.
  std::vector<JointTally> jointTally_, jointInsideTally_;

  bool jointDealFits(std::size_t k, std::size_t b, std::size_t firstOption);
  bool levelTakesFit(std::size_t k, std::size_t b, std::size_t firstOption);
};

void FastSearch::explore(std::size_t k, std::size_t firstOption) {
  ++s_.backtrackCalls;
  if (s_.mustUnwind()) return;
  if (k >= m_.classCount) {
    if (k == m_.allClasses) {
      completeAllocation();
    } else {
      exploreTail(k, firstOption);
    }
    return;
  }

  const std::size_t b = m_.blockOf[k];
  const LevelBlock& block = m_.blocks[b];
  const bool boundary = k == block.start;
  if ((boundary && b > 0 && !requiredLevelHeld(b - 1)) || !mayComplete(k, b, firstOption)) {
    ++stats_.cutNodes;
    return;
  }

  // Whether a completion exists below a block boundary depends only on the
  // boundary, the splits left and each teacher's load and levels left: a state
  // once explored without an acceptable allocation is dead wherever it recurs.
  uint64_t* key = nullptr;
  const int64_t acceptableBefore = acceptable_;
  if (boundary && memoOn_) {
    key = &keys_[b * keyWords_];
    boundaryKey(b, k, key);
    if (dead_.contains(key)) {
      ++stats_.deadStateHits;
      return;
    }
  }
  // Also a proof about the state alone, so its state is dead. (Inside a block
  // it cuts too few nodes for its cost.)
  if (boundary && reach_.enabled() && !levelTakesFit(k, b, firstOption)) {
    ++stats_.cutNodes;
    if (key != nullptr) dead_.insert(key);
    return;
  }
  // Inside a block, near its start, the joint deal is tested where the next
  // block's boundaries are nearly all proven dead: the subtree likely ends so.
  bool jointInside = false;
  if (!boundary && jointOn_ && k - block.start <= kJointInBlockClasses && b + 1 < m_.blocks.size()) {
    const JointTally& after = jointTally_[b + 1];
    jointInside = after.tried >= 16 && 10 * after.cut >= 9 * after.tried;
  }
  // Every acceptable completion deals the classes left to all teachers at
  // once within their windows and, inside a block, the piece kinds still
  // open (joint_pieces.hpp); no deal is a proof about the state alone, so a
  // boundary's state is dead too.
  if ((boundary || jointInside) && jointOn_ && !jointDealFits(k, b, firstOption)) {
    ++stats_.cutNodes;
    if (key != nullptr) dead_.insert(key);
    return;
  }

  const std::size_t blockEnd = block.start + block.count;
  depthStamp_[k] = ++visits_;  // a fresh memo of the children's reach parts
  const bool lastOfBlock = k + 1 == blockEnd;
  // Children are nodes of this block or the next one's first; after the last
  // class they are complete allocations, which have no reach test.
  const bool childEntered = k + 1 < m_.classCount;
  const std::size_t childBlock = lastOfBlock ? b + 1 : b;
  const LevelId level = block.level;
  const Poids weight = block.weight;
  ClassAssignment& placement = s_.assignments[k];

  // Whole placements, from the first option still allowed in the block.
  for (std::size_t t = firstOption; t < n_; ++t) {
    if (!mayReceive(t, level, weight)) continue;
    placeWhole(placement, t, level, weight);

    if (!childEntered || !childFailsReach(k, childBlock, lastOfBlock ? 0 : t, false, t, n_)) {
      explore(k + 1, lastOfBlock ? 0 : t);
    } else {
      // The child would fail its own reach test on entry: count it as visited and cut.
      ++s_.backtrackCalls;
      ++stats_.cutNodes;
    }

    undoWhole(placement, t, level, weight);
    if (s_.tooMany || s_.halted) return;
  }

  if (n_ >= 2 && s_.currentShared < s_.maxShared) {
    const Poids p1 = block.firstShare;
    const Poids p2 = block.secondShare;
    const std::size_t start = firstOption > n_ ? firstOption - n_ : 0;
    for (std::size_t t1 = start / n_; t1 < n_; ++t1) {
      for (std::size_t t2 = t1 == start / n_ ? start % n_ : 0; t2 < n_; ++t2) {
        if (t1 == t2) continue;
        if (p1 == p2 && t1 > t2) continue;
        if (!mayReceive(t1, level, p1) || !mayReceive(t2, level, p2)) continue;

        placeSplit(placement, t1, t2, level, p1, p2);

        const std::size_t option = n_ + t1 * n_ + t2;
        if (!childEntered || !childFailsReach(k, childBlock, lastOfBlock ? 0 : option, true, t1, t2)) {
          explore(k + 1, lastOfBlock ? 0 : option);
        } else {
          ++s_.backtrackCalls;
          ++stats_.cutNodes;
        }

        undoSplit(placement, t1, t2, level, p1, p2);
        if (s_.tooMany || s_.halted) return;
      }
    }
  }

  // Every cut below was a proof about the state alone, never about signatures
  // already seen, so a subtree without an acceptable allocation makes its
  // boundary state dead for good.
  if (key != nullptr && acceptable_ == acceptableBefore) dead_.insert(key);
}

// A node of the tail, where every piece lowers a load (or keeps it, for the
// share 0 of a class of weight −1). The walk is the head's: options within a
// block never decrease, with one exception. Loads only fall here, so the one
// per-step test that can refuse a piece and accept it later is the weight test
// of a teacher of negative MaxPoids that has taken nothing yet: its first
// piece must be at or below MaxPoids, and every piece after that passes. When
// such a teacher's first shares are refused until it takes a second share,
// the earliest ordering of a block's options that passes every test can hold
// that second share before first shares of lower option index; after a split
// that lifts the refusal, the next option may therefore go back down to the
// teacher's first shares. The walk then visits every earliest passing ordering
// (and some later ones, which only meet signatures already seen), so the
// first allocation of every signature is still met, in the same order.
void FastSearch::exploreTail(std::size_t k, std::size_t firstOption) {
  const std::size_t tb = tailBlockOf_[k - m_.classCount];
  const LevelBlock& block = m_.tailBlocks[tb];
  const std::size_t b = m_.blocks.size() + tb;  // numbered after the head's blocks
  if (!tailMayComplete(k, tb)) {
    ++stats_.cutNodes;
    return;
  }

  // As in the head: a boundary state explored without an acceptable
  // allocation is dead wherever it recurs.
  uint64_t* key = nullptr;
  const int64_t acceptableBefore = acceptable_;
  if (k == block.start && memoOn_) {
    key = &keys_[b * keyWords_];
    boundaryKey(b, k, key);
    if (dead_.contains(key)) {
      ++stats_.deadStateHits;
      return;
    }
  }

  const bool lastOfBlock = k + 1 == block.start + block.count;
  const LevelId level = block.level;
  const Poids weight = block.weight;
  ClassAssignment& placement = s_.assignments[k];

  for (std::size_t t = firstOption; t < n_; ++t) {
    if (!mayReceive(t, level, weight)) continue;
    placeWhole(placement, t, level, weight);
    explore(k + 1, lastOfBlock ? 0 : t);
    undoWhole(placement, t, level, weight);
    if (s_.tooMany || s_.halted) return;
  }

  if (n_ >= 2 && s_.currentShared < s_.maxShared) {
    const Poids p1 = block.firstShare;
    const Poids p2 = block.secondShare;
    const std::size_t start = firstOption > n_ ? firstOption - n_ : 0;
    for (std::size_t t1 = start / n_; t1 < n_; ++t1) {
      for (std::size_t t2 = t1 == start / n_ ? start % n_ : 0; t2 < n_; ++t2) {
        if (t1 == t2) continue;
        if (p1 == p2 && t1 > t2) continue;
        if (!mayReceive(t1, level, p1) || !mayReceive(t2, level, p2)) continue;
        const Poids maxPoids2 = s_.teachers[t2].MaxPoids;
        const bool firstSharesRefused = s_.teacherPoids[t2] + p1 > maxPoids2;

        placeSplit(placement, t1, t2, level, p1, p2);

        std::size_t next = n_ + t1 * n_ + t2;
        // The split lifted t2's refusal: its first shares may come next.
        if (firstSharesRefused && s_.teacherPoids[t2] + p1 <= maxPoids2) {
          next = std::min(next, n_ + t2 * n_);
        }
        explore(k + 1, lastOfBlock ? 0 : next);

        undoSplit(placement, t1, t2, level, p1, p2);
        if (s_.tooMany || s_.halted) return;
      }
    }
  }

  if (key != nullptr && acceptable_ == acceptableBefore) dead_.insert(key);
}

// Necessary conditions for an acceptable allocation below tail node k (in
// tail block tb). Each is sound because the tail never raises a load and a
// teacher can take a piece of a level only within its level limits.
bool FastSearch::tailMayComplete(std::size_t k, std::size_t tb) {
  const LevelBlock& block = m_.tailBlocks[tb];
  const int64_t inBlock = static_cast<int64_t>(block.start + block.count - k);
  const Poids need = -m_.tailWeightFrom[k - m_.classCount];  // weight that must come off loads
  Poids absorb = 0;
  int64_t blockPieces = 0;
  for (std::size_t t = 0; t < n_; ++t) {
    const Teacher& teacher = s_.teachers[t];
    const Poids load = s_.teacherPoids[t];
    // A load below the minimum can only fall further.
    if (load < teacher.MinPoids) return false;
    // A required level whose classes are all placed is lost for good; the
    // others each need one more level.
    int64_t levelsNeeded = 0;
    for (LevelId required : teacher.requisLevels) {
      if (levelCount(t, required) > 0) continue;
      if (levelEnd_[required] <= k) return false;
      ++levelsNeeded;
    }
    const int64_t levelsLeft = teacher.MaxNiv - s_.teacherLevelsHeld[t];
    if (levelsNeeded > levelsLeft) return false;

    // What the teacher can still take: its decrease is at most that, and at
    // most what keeps it at its minimum; together they must take `need`.
    const Poids cap = tailTakeable(t, tb, inBlock, levelsLeft);
    absorb += teacher.MinPoids <= load - cap ? cap : load - teacher.MinPoids;

    // Pieces of this block it can take: a teacher that can take a share can
    // take the whole class (the whole is the lowest piece), so each class
    // left needs one piece, whole or share, of its own.
    const int64_t count = levelCount(t, block.level);
    if (!teacher.evites[block.level] && load + block.weight <= teacher.MaxPoids &&
        (count > 0 || levelsLeft > 0)) {
      blockPieces += std::max<int64_t>(0, std::min(inBlock, teacher.MaxClassesPerLvl - count));
    }
  }
  return absorb >= need && blockPieces >= inBlock;
}

// Most weight (as a positive amount) teacher t can take from the `inBlock`
// classes left in tail block tb and the whole blocks after it, within its
// avoided levels, classes per level, levels left and first-piece weight test.
Poids FastSearch::tailTakeable(std::size_t t, std::size_t tb, int64_t inBlock,
                               int64_t levelsLeft) const {
  const Teacher& teacher = s_.teachers[t];
  const Poids load = s_.teacherPoids[t];
  Poids cap = 0;
  for (std::size_t b = tb; b < m_.tailBlocks.size(); ++b) {
    const LevelBlock& block = m_.tailBlocks[b];
    const int64_t count = levelCount(t, block.level);
    if (teacher.evites[block.level] || load + block.weight > teacher.MaxPoids) continue;
    if (count == 0 && levelsLeft <= 0) continue;
    const int64_t left = b == tb ? inBlock : static_cast<int64_t>(block.count);
    cap += std::max<int64_t>(0, std::min(left, teacher.MaxClassesPerLvl - count)) * -block.weight;
  }
  return cap;
}

// At a node of the head: whether the whole tail's weight can come off loads
// that end the head at most at `headLoadBound` and must stay at their
// minimums, each teacher taking at most its share of the tail.
bool FastSearch::tailAbsorbable(const Poids* headLoadBound) const {
  const Poids need = -m_.tailWeightFrom[0];
  Poids absorb = 0;
  for (std::size_t t = 0; t < n_; ++t) {
    const Poids bound = headLoadBound[t];
    const Poids minimum = s_.teachers[t].MinPoids;
    if (minimum > bound) return false;
    absorb += minimum <= bound - tailCap_[t] ? tailCap_[t] : bound - minimum;
  }
  return absorb >= need;
}

// At node k of block b: whether the rest of the block and every level after
// it can be shared out in takes that bring each teacher into its window
// (level_takes.hpp).
bool FastSearch::levelTakesFit(std::size_t k, std::size_t b, std::size_t firstOption) {
  const LevelBlock& block = m_.blocks[b];
  const int64_t classesLeft = static_cast<int64_t>(m_.classCount - k);
  const int64_t inBlock = static_cast<int64_t>(block.start + block.count - k);
  const int64_t splitsLeft = std::min<int64_t>(m_.maxSplits - s_.currentShared, classesLeft);
  const Poids lastBit = static_cast<Poids>(reach_.bits()) - 1;
  for (std::size_t t = 0; t < n_; ++t) {
    const Poids load = s_.teacherPoids[t];
    LevelTakes::Window& window = windows_[t];
    window.low = narrowLow_[t];
    window.high = narrowHigh_[t];
    (void)load;
    (void)lastBit;
    window.levelsLeft = m_.maxLevels[t] - s_.teacherLevelsHeld[t];
    const int64_t count = levelCount(t, block.level);
    window.held = count > 0;
    int64_t pieces = 0;
    if (m_.mayTake[m_.at(t, b)] && (count > 0 || window.levelsLeft > 0)) {
      pieces = std::max<int64_t>(0, std::min(inBlock, m_.maxPerLevel[t] - count));
    }
    window.pieces = static_cast<std::size_t>(pieces);
    window.kinds = pieceKinds(t, block, firstOption);
  }
  return levelTakes_.feasible(b, static_cast<std::size_t>(inBlock), splitsLeft, windows_);
}

// At node k of block b: whether the classes left can be dealt to all the
// teachers at once (joint_pieces.hpp), within the windows mayComplete left.
bool FastSearch::jointDealFits(std::size_t k, std::size_t b, std::size_t firstOption) {
  // Where the test rarely cuts, it runs only now and then: skipping it or
  // giving up leaves the subtree to the search, which stays exact.
  JointTally& tally = k == m_.blocks[b].start ? jointTally_[b] : jointInsideTally_[b];
  if (tally.tried >= 16 && 4 * tally.cut < tally.tried && ++tally.skipped % 64 != 0) return true;
  ++tally.tried;
  const LevelBlock& block = m_.blocks[b];
  const int64_t classesLeft = static_cast<int64_t>(m_.classCount - k);
  const int64_t inBlock = static_cast<int64_t>(block.start + block.count - k);
  const int64_t splitsLeft = std::min<int64_t>(m_.maxSplits - s_.currentShared, classesLeft);
  for (std::size_t t = 0; t < n_; ++t) {
    JointPieces::Teacher& dealer = dealers_[t];
    dealer.low = narrowLow_[t];
    dealer.high = narrowHigh_[t];
    dealer.levelsLeft = m_.maxLevels[t] - s_.teacherLevelsHeld[t];
    const int64_t count = levelCount(t, block.level);
    dealer.held = count > 0;
    int64_t pieces = 0;
    if (m_.mayTake[m_.at(t, b)] && (count > 0 || dealer.levelsLeft > 0)) {
      pieces = std::max<int64_t>(0, std::min(inBlock, m_.maxPerLevel[t] - count));
    }
    dealer.pieces = static_cast<std::size_t>(pieces);
    dealer.kinds = pieceKinds(t, block, firstOption);
  }
  const int64_t budget = std::clamp<int64_t>(kJointDealStepsPerNode * s_.backtrackCalls,
                                             kJointDealFewSteps, kJointDealSteps);
  const bool fits =
      jointPieces_.mayDeal(b, static_cast<std::size_t>(inBlock), splitsLeft, dealers_, budget);
  if (!fits) ++tally.cut;
  ++stats_.jointTests;
  stats_.jointCuts += fits ? 0 : 1;
  stats_.jointGaveUp += jointPieces_.gaveUp() ? 1 : 0;
  stats_.jointSteps += jointPieces_.steps();
  return fits;
}

void FastSearch::completeAllocation() {
  // validate()'s own first tests, so that refused allocations are told apart
  // from accepted or already seen ones; validate() then decides as always.
  for (std::size_t t = 0; t < n_; ++t) {
    const Teacher& teacher = s_.teachers[t];
    if (s_.teacherPoids[t] < teacher.MinPoids) return;
    for (LevelId level : teacher.requisLevels) {
      if (levelCount(t, level) == 0) return;
    }
  }
  ++acceptable_;
  if (s_.validate()) s_.addSolution();
}

bool FastSearch::requiredLevelHeld(std::size_t block) const {
  const LevelId level = m_.blocks[block].level;
  for (std::size_t t = 0; t < n_; ++t) {
    if (m_.mustHold[m_.at(t, block)] && levelCount(t, level) == 0) return false;
  }
  return true;
}

// Which pieces of the current block teacher t can still receive once the
// options before `firstOption` are passed: whole (option t), first share
// (options n + t·n + t2) and second share (options n + t1·n + t), each as long
// as the last option of its kind is not passed.
unsigned FastSearch::pieceKinds(std::size_t t, const LevelBlock& block,
                                std::size_t firstOption) const {
  const int64_t first = static_cast<int64_t>(firstOption);
  const std::size_t at = 2 * t + (block.firstShare == block.secondShare ? 1 : 0);
  return (first <= static_cast<int64_t>(t) ? unsigned{kWholeClass} : 0u) |
         (first <= lastFirstShare_[at] ? unsigned{kFirstShare} : 0u) |
         (first <= lastSecondShare_[at] ? unsigned{kSecondShare} : 0u);
}

// Necessary conditions for an acceptable allocation below node (k, firstOption).
bool FastSearch::mayComplete(std::size_t k, std::size_t b, std::size_t firstOption) {
  const LevelBlock& block = m_.blocks[b];
  const LevelId level = block.level;
  const Poids remaining = m_.weightFrom[k];
  const int64_t classesLeft = static_cast<int64_t>(m_.classCount - k);
  const int64_t inBlock = static_cast<int64_t>(block.start + block.count - k);
  const int64_t splitsLeft = std::min<int64_t>(m_.maxSplits - s_.currentShared, classesLeft);
  const std::size_t blockTotal = m_.blocks.size();

  // Every teacher below its minimum needs that much of the weight left, and
  // some number of pieces more; a class makes one piece, or two when split.
  Poids missingTotal = 0;
  int64_t piecesNeeded = 0;
  int64_t blockPieces = 0, blockWholes = 0;  // what the teachers can still take of this block
  for (std::size_t t = 0; t < n_; ++t) {
    const int64_t count = levelCount(t, level);
    const int64_t levelsLeft = m_.maxLevels[t] - s_.teacherLevelsHeld[t];
    const unsigned kinds = pieceKinds(t, block, firstOption);
    int64_t pieces = 0;
    if (m_.mayTake[m_.at(t, b)] && (count > 0 || levelsLeft > 0) && kinds != 0) {
      pieces = std::min<int64_t>(inBlock, m_.maxPerLevel[t] - count);
      if (pieces < 0) pieces = 0;
    }
    blockPieces += (kinds & kWholeClass) || splitsLeft > 0 ? pieces : 0;
    if (kinds & kWholeClass) blockWholes += pieces;

    const Poids missing = m_.minLoad[t] - s_.teacherPoids[t];
    if (missing <= 0) continue;
    missingTotal += missing;
    // The fewest pieces that can make up the missing weight: the heaviest
    // first, from what is left of this block and from every later block the
    // teacher may take (ignoring its levels left, which only asks for more).
    Poids current = 0;
    int64_t currentPieces = pieces;
    if (pieces > 0) {
      if (kinds & kWholeClass) {
        current = block.weight;
      } else if (splitsLeft > 0) {
        current = (kinds & kSecondShare) ? block.secondShare : block.firstShare;
        currentPieces = std::min(pieces, splitsLeft);
      }
    }
    Poids gathered = 0;
    int64_t needed = 0;
    auto gather = [&](Poids piece, int64_t available) {
      if (piece <= 0 || available <= 0 || gathered >= missing) return;
      const int64_t taken = std::min<int64_t>(available, (missing - gathered + piece - 1) / piece);
      gathered += taken * piece;
      needed += taken;
    };
    for (std::size_t next = levelsLeft > 0 ? nextTakeable_[t * (blockTotal + 1) + b] : blockTotal;
         next < blockTotal && gathered < missing;
         next = nextTakeable_[t * (blockTotal + 1) + next]) {
      const LevelBlock& later = m_.blocks[next];
      if (current >= later.weight) {
        gather(current, currentPieces);
        current = 0;
      }
      gather(later.weight,
             std::min<int64_t>(static_cast<int64_t>(later.count), m_.maxPerLevel[t]));
    }
    gather(current, currentPieces);
    if (gathered < missing) return false;
    piecesNeeded += needed;
  }
  if (missingTotal > remaining) return false;
  if (piecesNeeded > classesLeft + splitsLeft) return false;
  // Each class left in the block takes one piece, two when split; classes no
  // teacher can take whole must be split.
  const int64_t mustSplit = std::max<int64_t>(0, inBlock - blockWholes);
  if (mustSplit > splitsLeft || blockPieces < inBlock + mustSplit) return false;

  // The tail's weight must come off loads that stay at their minimums.
  if (m_.hasTail()) {
    headBound_.resize(n_);
    for (std::size_t t = 0; t < n_; ++t) {
      const Poids load = s_.teacherPoids[t];
      headBound_[t] = std::max(load, std::min(m_.maxLoad[t], load + remaining));
    }
    if (!tailAbsorbable(headBound_.data())) return false;
  }

  if (!reach_.enabled()) return true;

  // Each teacher's reachable increases within its window [minimum, MaxPoids].
  Poids lowSum = 0, highSum = 0;
  const Poids lastBit = static_cast<Poids>(reach_.bits()) - 1;
  for (std::size_t t = 0; t < n_; ++t) {
    const int64_t count = levelCount(t, level);
    int64_t pieces = m_.mayTake[m_.at(t, b)] ? std::min<int64_t>(inBlock, m_.maxPerLevel[t] - count) : 0;
    if (pieces < 0) pieces = 0;
    const uint64_t* set =
        reach_.reachable(t, b, pieces, count > 0, m_.maxLevels[t] - s_.teacherLevelsHeld[t],
                         splitsLeft, pieceKinds(t, block, firstOption));
    const Poids load = s_.teacherPoids[t];
    const Poids from = std::max<Poids>(0, m_.minLoad[t] - load);
    const Poids to = std::min(std::max<Poids>(m_.maxLoad[t] - load, 0), lastBit);
    if (from > to) return false;
    const Poids lowest = lowestBitIn(set, from, to);
    if (lowest < 0) return false;
    const Poids highest = highestBitIn(set, from, to);
    sets_[t] = set;
    low_[t] = lowest;
    high_[t] = highest;
    lowSum += lowest;
    highSum += highest;
  }
  // The weight left goes to the teachers in full.
  if (lowSum > remaining || highSum < remaining) return false;
  if (m_.hasTail()) {
    for (std::size_t t = 0; t < n_; ++t) headBound_[t] = s_.teacherPoids[t] + high_[t];
    if (!tailAbsorbable(headBound_.data())) return false;
  }
  if (!jointWeightReachable(remaining, lowSum, highSum)) return false;
  if (!narrowWindows(remaining, lowSum, highSum)) return false;
  return !pieces_.enabled() || wholesAndSharesMatch(k, b, firstOption);
}

// Teacher t's part of mayComplete's reach test (the same steps as its loop,
// which the child cut below relies on) at a node of block b with
// `inBlock` classes of the block and `splitsLeft` splits left: false when its
// reachable increases miss its window, else their lowest and highest in it.
bool FastSearch::teacherReach(std::size_t t, std::size_t b, int64_t inBlock, int64_t splitsLeft,
                              unsigned kinds, Poids& lowest, Poids& highest) const {
  const LevelId level = m_.blocks[b].level;
  const int64_t count = levelCount(t, level);
  int64_t pieces = m_.mayTake[m_.at(t, b)] ? std::min<int64_t>(inBlock, m_.maxPerLevel[t] - count) : 0;
  if (pieces < 0) pieces = 0;
  const uint64_t* set = reach_.reachable(t, b, pieces, count > 0,
                                         m_.maxLevels[t] - s_.teacherLevelsHeld[t], splitsLeft, kinds);
  const Poids lastBit = static_cast<Poids>(reach_.bits()) - 1;
  const Poids load = s_.teacherPoids[t];
  const Poids from = std::max<Poids>(0, m_.minLoad[t] - load);
  const Poids to = std::min(std::max<Poids>(m_.maxLoad[t] - load, 0), lastBit);
  if (from > to) return false;
  lowest = lowestBitIn(set, from, to);
  if (lowest < 0) return false;
  highest = highestBitIn(set, from, to);
  return true;
}

// Whether the child (k + 1, option) in block b, its class already given whole
// or split to teachers r1 and r2 (n when none), fails the reach test of
// its own mayComplete: one teacher's window missed, or the weight left out of
// the range of the windows' sums. Such a child would be cut on entry (a child
// opening the next block tests its required levels first, and is cut either
// way), so cutting it here changes nothing. A teacher's part depends only on what it
// took and on its piece kinds, so siblings share it.
bool FastSearch::childFailsReach(std::size_t k, std::size_t b, std::size_t option, bool split,
                                 std::size_t r1, std::size_t r2) {
  if (!childReachOn_) return false;
  const LevelBlock& block = m_.blocks[b];
  const std::size_t child = k + 1;
  const Poids remaining = m_.weightFrom[child];
  const int64_t classesLeft = static_cast<int64_t>(m_.classCount - child);
  const int64_t inBlock = static_cast<int64_t>(block.start + block.count - child);
  const int64_t splitsLeft = std::min<int64_t>(m_.maxSplits - s_.currentShared, classesLeft);
  // Slots by what the teacher took (nothing in a whole or a split child, the
  // whole, the first or the second share), each by piece kinds: every sibling
  // with the same slot sees the teacher in the same state.
  const std::size_t idleSlot = split ? 8 : 0;
  const std::size_t firstSlot = split ? 24 : 16;
  const uint64_t stamp = depthStamp_[k];
  Poids lowSum = 0, highSum = 0;
  for (std::size_t t = 0; t < n_; ++t) {
    const unsigned kinds = pieceKinds(t, block, option);
    const std::size_t slot = t == r1 ? firstSlot : t == r2 ? 32 : idleSlot;
    ChildReach& memo = childReach_[(k * n_ + t) * kChildSlots + slot + kinds];
    if (memo.stamp != stamp) {
      memo.stamp = stamp;
      memo.fits = teacherReach(t, b, inBlock, splitsLeft, kinds, memo.lowest, memo.highest);
    }
    if (!memo.fits) return true;
    lowSum += memo.lowest;
    highSum += memo.highest;
  }
  return lowSum > remaining || highSum < remaining;
}

// Whether the classes left can be split into wholes and shares that every
// teacher can take. Teacher t's (wholes, shares) must bring it into its
// window, and over all teachers S splits make 2S shares and leave the other
// classes whole. A pass over the teachers on the set of (wholes, shares)
// sums, rows by shares and bits by wholes. Inside a block, each teacher's
// takings of the block's rest (within its piece kinds) are added to what the
// later blocks' table gives for the rest of its window.
bool FastSearch::wholesAndSharesMatch(std::size_t k, std::size_t b, std::size_t firstOption) {
  const LevelBlock& block = m_.blocks[b];
  const bool boundary = k == block.start;
  const int64_t inBlock = static_cast<int64_t>(block.start + block.count - k);
  const Poids step = block.secondShare - block.firstShare;
  const int64_t classesLeft = static_cast<int64_t>(m_.classCount - k);
  if (classesLeft > PieceCounts::kMaxWholes) return true;
  const int64_t splitsLeft = std::min<int64_t>(m_.maxSplits - s_.currentShared, classesLeft);
  const std::size_t rows = pieces_.rows();
  const std::size_t sumRows = static_cast<std::size_t>(2 * splitsLeft + 1);
  const uint64_t wholesMask =
      classesLeft == 63 ? ~uint64_t{0} : (uint64_t{1} << (classesLeft + 1)) - 1;
  const Poids lastBit = static_cast<Poids>(reach_.bits()) - 1;

  std::fill(countSums_.begin(), countSums_.begin() + static_cast<std::ptrdiff_t>(sumRows), 0);
  countSums_[0] = 1;
  for (std::size_t t = 0; t < n_; ++t) {
    const int64_t levelsLeft = m_.maxLevels[t] - s_.teacherLevelsHeld[t];
    const Poids load = s_.teacherPoids[t];
    const Poids from = narrowLow_[t];
    const Poids to = narrowHigh_[t];
    (void)load;
    (void)lastBit;
    if (to < from) return false;
    std::fill(teacherCounts_.begin(), teacherCounts_.begin() + static_cast<std::ptrdiff_t>(rows), 0);
    // The later blocks' (wholes, shares) for increases in [low, high], moved
    // by `shares` rows and `wholes` bits.
    auto add = [&](std::size_t from, int64_t levels, Poids low, Poids high, std::size_t shares,
                   unsigned wholes) {
      low = std::max<Poids>(low, 0);
      high = std::min<Poids>(high, lastBit);
      if (low > high) return;
      auto addRows = [&](const uint64_t* counts) {
        for (std::size_t u = 0; u + shares < rows; ++u) teacherCounts_[u + shares] |= counts[u] << wholes;
      };
      if (high - low > 16) {
        addRows(pieces_.anyCounts(t, from, levels));
      } else {
        for (Poids x = low; x <= high; ++x) addRows(pieces_.counts(t, from, levels, x));
      }
    };
    if (boundary) {
      add(b, levelsLeft, from, to, 0, 0);
    } else {
      const int64_t count = levelCount(t, block.level);
      const bool held = count > 0;
      // Nothing more of this block (refused when its level is required and not held).
      if (held || !m_.mustHold[m_.at(t, b)]) add(b + 1, levelsLeft, from, to, 0, 0);
      int64_t pieces = 0;
      if (m_.mayTake[m_.at(t, b)] && (held || levelsLeft > 0)) {
        pieces = std::max<int64_t>(0, std::min(inBlock, m_.maxPerLevel[t] - count));
      }
      const unsigned kinds = pieceKinds(t, block, firstOption);
      const int64_t levelsAfter = held ? levelsLeft : levelsLeft - 1;
      for (int64_t p = 1; p <= pieces; ++p) {
        for (int64_t q = 0; q <= p && q < static_cast<int64_t>(rows); ++q) {
          if (q < p && !(kinds & kWholeClass)) continue;
          if (q > 0 && !(kinds & (kFirstShare | kSecondShare))) continue;
          const Poids base = (p - q) * block.weight + q * block.firstShare;
          int64_t firstC = 0, lastC = step == 0 ? 0 : q;
          if (step != 0 && q > 0) {
            if (!(kinds & kFirstShare)) firstC = q;
            if (!(kinds & kSecondShare)) lastC = 0;
          }
          // Increases differ by one half-hour per second share: one range.
          add(b + 1, levelsAfter, from - base - lastC * step, to - base - firstC * step,
              static_cast<std::size_t>(q), static_cast<unsigned>(p - q));
        }
      }
    }

    std::fill(nextCountSums_.begin(), nextCountSums_.begin() + static_cast<std::ptrdiff_t>(sumRows), 0);
    bool any = false;
    for (std::size_t u = 0; u < rows && u < sumRows; ++u) {
      for (uint64_t wholes = teacherCounts_[u]; wholes != 0; wholes &= wholes - 1) {
        const unsigned j = static_cast<unsigned>(__builtin_ctzll(wholes));
        for (std::size_t sum = 0; sum + u < sumRows; ++sum) {
          const uint64_t next = (countSums_[sum] << j) & wholesMask;
          nextCountSums_[sum + u] |= next;
          any |= next != 0;
        }
      }
    }
    if (!any) return false;
    std::swap(countSums_, nextCountSums_);
  }
  for (int64_t split = 0; split <= splitsLeft; ++split) {
    if ((countSums_[static_cast<std::size_t>(2 * split)] >> (classesLeft - split)) & 1) return true;
  }
  return false;
}

// The weight left is the sum of the teachers' increases, each within its
// reachable lowest and highest: so each one is at most the weight left less
// the others' lowest, and at least the weight left less the others' highest.
// Narrowed to its reachable values, a teacher's window can narrow the others'
// in turn; a few rounds go most of the way. False when a window empties.
bool FastSearch::narrowWindows(Poids remaining, Poids lowSum, Poids highSum) {
  for (std::size_t t = 0; t < n_; ++t) {
    narrowLow_[t] = low_[t];
    narrowHigh_[t] = high_[t];
  }
  for (int round = 0; round < 3; ++round) {
    bool changed = false;
    for (std::size_t t = 0; t < n_; ++t) {
      const Poids from = std::max(narrowLow_[t], remaining - (highSum - narrowHigh_[t]));
      const Poids to = std::min(narrowHigh_[t], remaining - (lowSum - narrowLow_[t]));
      if (from == narrowLow_[t] && to == narrowHigh_[t]) continue;
      if (from > to) return false;
      const Poids lowest = lowestBitIn(sets_[t], from, to);
      if (lowest < 0) return false;
      const Poids highest = highestBitIn(sets_[t], from, to);
      lowSum += lowest - narrowLow_[t];
      highSum += highest - narrowHigh_[t];
      narrowLow_[t] = lowest;
      narrowHigh_[t] = highest;
      changed = true;
    }
    if (!changed) break;
  }
  return lowSum <= remaining && highSum >= remaining;
}

// Whether the weight left is a sum of one reachable increase per teacher
// (each within its window, as mayComplete left them in low_ and high_).
bool FastSearch::jointWeightReachable(Poids remaining, Poids lowSum, Poids highSum) {
  if (remaining >= kMaxJointBits) return true;
  const std::size_t words = static_cast<std::size_t>(remaining / 64 + 1);
  const uint64_t topMask = (remaining % 64 == 63) ? ~uint64_t{0}
                                                  : (uint64_t{1} << (remaining % 64 + 1)) - 1;
  std::fill(sums_.begin(), sums_.begin() + static_cast<std::ptrdiff_t>(words), 0);
  sums_[0] = 1;
  Poids lowAfter = lowSum, highAfter = highSum;  // over the teachers not yet added
  for (std::size_t t = 0; t < n_; ++t) {
    lowAfter -= low_[t];
    highAfter -= high_[t];
    std::fill(nextSums_.begin(), nextSums_.begin() + static_cast<std::ptrdiff_t>(words), 0);
    const uint64_t* set = sets_[t];
    for (std::size_t i = static_cast<std::size_t>(low_[t] / 64);
         i <= static_cast<std::size_t>(high_[t] / 64); ++i) {
      uint64_t bits = set[i];
      while (bits) {
        const Poids x = static_cast<Poids>(i * 64) + __builtin_ctzll(bits);
        bits &= bits - 1;
        if (x < low_[t]) continue;
        if (x > high_[t]) break;
        orShifted(nextSums_.data(), sums_.data(), words, static_cast<uint64_t>(x));
      }
    }
    nextSums_[words - 1] &= topMask;
    // Keep only the partial sums the other teachers can still complete.
    const Poids keepFrom = std::max<Poids>(0, remaining - highAfter);
    const Poids keepTo = remaining - lowAfter;
    bool any = false;
    for (std::size_t i = 0; i < words; ++i) {
      const Poids wordStart = static_cast<Poids>(i * 64);
      uint64_t bits = nextSums_[i];
      if (wordStart + 63 < keepFrom || wordStart > keepTo) {
        bits = 0;
      } else {
        if (keepFrom > wordStart) bits &= ~uint64_t{0} << (keepFrom - wordStart);
        if (keepTo < wordStart + 63) bits &= (uint64_t{1} << (keepTo - wordStart + 1)) - 1;
      }
      nextSums_[i] = bits;
      any |= bits != 0;
    }
    if (!any) return false;
    std::swap(sums_, nextSums_);
  }
  return (sums_[static_cast<std::size_t>(remaining / 64)] >> (remaining % 64)) & 1;
}

// The dead-state key of a block boundary: the block, the splits left, and per
// teacher its load and levels left (a load also tells whether a teacher of
// negative MaxPoids has started taking pieces: it is 0 until then, below 0 after), sorted within each group of teachers with
// identical limits (exchanging two such teachers' loads cannot change whether
// a completion exists).
void FastSearch::boundaryKey(std::size_t b, std::size_t k, uint64_t* key) const {
  // Counted over head and tail: b numbers the tail's blocks after the head's.
  const int64_t classesLeft = static_cast<int64_t>(m_.allClasses - k);
  const int64_t splitsLeft = std::min<int64_t>(m_.allSplits - s_.currentShared, classesLeft);
  const int64_t blocksLeft = static_cast<int64_t>(m_.blocks.size() + m_.tailBlocks.size() - b);
  key[0] = static_cast<uint64_t>(b) | (static_cast<uint64_t>(splitsLeft) << 32);
  for (std::size_t g = 0; g + 1 < m_.groupStarts.size(); ++g) {
    const std::size_t from = m_.groupStarts[g], to = m_.groupStarts[g + 1];
    for (std::size_t i = from; i < to; ++i) {
      const std::size_t t = m_.groupedTeachers[i];
      const int64_t levelsLeft =
          std::min<int64_t>(m_.levelCap[t] - s_.teacherLevelsHeld[t], blocksLeft);
      key[1 + i] = (static_cast<uint64_t>(s_.teacherPoids[t]) << kSlotBits) |
                   static_cast<uint64_t>(levelsLeft);
    }
    std::sort(key + 1 + from, key + 1 + to);
  }
}

}  // namespace

void fastSearch(SolverState& state, FastSearchStats* stats) {
  FastSearchStats local;
  FastSearchStats& out = stats != nullptr ? *stats : local;
  out = FastSearchStats{};
  FastModel model;
  if (!buildFastModel(state, model)) {
    out.literal = true;
    state.backtrack(0);
    return;
  }
  ReachSets reach;
  reach.build(model);
  PieceCounts pieces;
  if (reach.enabled()) pieces.build(model, reach.bits());
  FastSearch(state, model, reach, pieces).run(out);
}

}  // namespace velmora
