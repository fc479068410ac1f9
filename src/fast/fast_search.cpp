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
//    validate() only to be refused, so skipping them changes nothing. The
//    proofs are in subtree_cuts.cpp and tail_cuts.cpp; this file is the walk.
//
// At a complete allocation the state holds exactly what the literal search
// would hold for it, and validate() and addSolution() decide as they always do.
#include "fast_search.hpp"

#include <algorithm>
#include <vector>

#include "search_walk.hpp"
#include "thread_clock.hpp"

namespace velmora {

namespace fast_walk {

FastSearch::FastSearch(SolverState& state, const FastModel& model, const ReachSets& reach,
                       const PieceCounts& pieces, CountingAsks asks)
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
  // Inside blocks, keys pack the class, the first option open and the splits
  // left in one word, and each teacher's load, level count and levels held
  // in another (see innerKey): within these bounds no two states share a key.
  bool countsFit = true;
  for (const LevelBlock& block : m_.blocks) countsFit = countsFit && block.count < (std::size_t{1} << kCountBits);
  innerMemoOn_ = memoOn_ && countsFit && m_.allClasses < (std::size_t{1} << 12) && n_ < (std::size_t{1} << 8) &&
                 m_.totalWeight() < (Poids{1} << 46) &&
                 m_.classCount * keyWords_ * sizeof(uint64_t) <= kBoundaryKeyBytes;
  if (innerMemoOn_) {
    innerKeys_.assign(m_.classCount * keyWords_, 0);
    innerDead_.reset(keyWords_, kInnerDeadStateBytes);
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
  needs_.assign(n_, Need{});
  supply_.assign(n_ * static_cast<std::size_t>(kMaxSupplyHalves + 1), 0);
  dealt_.assign(static_cast<std::size_t>(kMaxSupplyHalves + 1), 0);
  nextDealt_.assign(dealt_.size(), 0);
  pairDealt_.assign(kPairCells, 0);
  nextPairDealt_.assign(kPairCells, 0);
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
  supplyTally_.assign(m_.classCount, Tally{});
  secondFails_.assign(m_.classCount * n_, 0);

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
    takesTally_.assign(blockTotal, Tally{});
    takesInsideTally_.assign(blockTotal, Tally{});
    // The joint deal reads the windows narrowed by the reach test, and
    // reasons about the head alone.
    jointOn_ = !m_.hasTail();
    if (jointOn_) {
      jointPieces_.reset(m_);
      wholePieces_.reset(m_);
      dealers_.assign(n_, JointPieces::Teacher{});
      jointTally_.assign(blockTotal, Tally{});
      jointInsideTally_.assign(m_.classCount, Tally{});
      jointDepthTally_.assign(m_.classCount, DepthTally{});
      depthProbes_.assign(m_.classCount, DepthProbe{});
    }
  }
  oracle_.reset(state, model);
  asks_ = asks;
  open_.assign(m_.classCount, OpenNode{});
  deadTime_.assign(blockTotal, DeadTime{});
  tailCap_.assign(n_, 0);
  for (std::size_t t = 0; n_ > 0 && m_.hasTail() && t < n_; ++t) {
    tailCap_[t] = tailTakeable(t, 0, static_cast<int64_t>(m_.tailBlocks[0].count),
                               s_.teachers[t].MaxNiv);
  }
}


void FastSearch::run(FastSearchStats& stats) {
  // An acceptable allocation needs every required level to have classes.
  searchStart_ = threadCpuTime();
  clock_ = searchStart_;
  nextSubtreeReading_ = kSubtreeCheckNodes;
  wholeProofAt_ = searchStart_ + kWholeProofAfter;
  nextClockReading_ = subtreeWork() + kStepsPerNode * kWholeProofCheckNodes;
  wholeJointOn_ = jointOn_;
  wholeCountOn_ = oracle_.enabled();
  wholeProofOn_ = wholeJointOn_ || wholeCountOn_;
  if (!m_.requiredLevelWithoutClasses) explore(0, 0);
  stats_.acceptableLeaves = acceptable_;
  stats_.deadStates = static_cast<int64_t>(dead_.size());
  stats_.tableBytes = reach_.bytes() + pieces_.bytes() + dead_.bytes() + levelTakes_.bytes() +
                      childReach_.size() * sizeof(ChildReach);
  stats = stats_;
}


void FastSearch::explore(std::size_t k, std::size_t firstOption) {
  ++s_.backtrackCalls;
  if (s_.mustUnwind() || provenEmpty_) return;
  if (oracle_.enabled() && (s_.backtrackCalls >= nextSubtreeReading_ || asksAtEveryNode())) {
    askAboutOpenSubtrees(k);
    if (k > unwindTo_) return;
  }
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
  // Nothing found yet after a while: the counting model may prove that
  // nothing will be, and the walk then ends at once.
  if (acceptable_ == 0 && wholeProofOn_ && wholeRequestEmpty()) return;
  if (boundary && b > 0 && !requiredLevelHeld(b - 1)) {
    ++stats_.cutNodes;
    return;
  }

  // Whether a completion exists below a block boundary depends only on the
  // boundary, the splits left and each teacher's load and levels left: a state
  // once explored without an acceptable allocation is dead wherever it recurs.
  // Looked up before the tests below, which cost more: where a level's mixes
  // of teachers lead to few states, most of its boundaries are met again.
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
  // Inside a block too, the subtree depends only on the state, the class and
  // the first option open: mixes of the block's classes that leave every
  // teacher with the same load and count of the level meet the same subtree.
  uint64_t* innerKey = nullptr;
  if (!boundary && innerMemoOn_) {
    innerKey = &innerKeys_[k * keyWords_];
    this->innerKey(k, firstOption, innerKey);
    if (innerDead_.contains(innerKey)) {
      ++stats_.deadStateHits;
      return;
    }
  }
  if (!mayComplete(k, b, firstOption) || (!boundary && !piecesSuffice(k, b, firstOption))) {
    ++stats_.cutNodes;
    return;
  }
  // Also a proof about the state alone, so its state is dead. Inside a block
  // it mostly cuts too few nodes for its cost; it runs there only where the
  // next block's boundaries are nearly all dead (by it or the joint deal), as
  // where one level's mixes of teachers all leave the next level impossible
  // to share out.
  bool takesInside = false;
  if (!boundary && reach_.enabled() && b + 1 < m_.blocks.size()) {
    const Tally& after = takesTally_[b + 1];
    const int64_t dead = after.cut + (jointOn_ ? jointTally_[b + 1].cut : 0);
    takesInside = after.tried >= 16 && 10 * dead >= 9 * after.tried;
  }
  // Tests that ask the counting model everywhere leave it the subtrees these
  // two tests would cut.
  const bool stricterTests = asks_ == CountingAsks::kTimed;
  if ((boundary || takesInside) && stricterTests && reach_.enabled() && !levelTakesFit(k, b, firstOption)) {
    ++stats_.cutNodes;
    stats_.takesInsideCuts += boundary ? 0 : 1;
    if (key != nullptr) dead_.insert(key);
    return;
  }
  // Inside a block, near its start, the joint deal is tested in full where
  // the next block's boundaries are nearly all proven dead: the subtree
  // likely ends so. Where at this class it has given up
  // kJointGiveUpsBeforeRare times, the walks below, judged on what they
  // save, take over: a pooled walk alone often ends where the full deal
  // does not ("climb team 1542": at 6e's third and fourth classes the full
  // deal gave up, the pooled walks cut 593 of 595 nodes).
  bool jointInside = false;
  if (!boundary && jointOn_ && b + 1 < m_.blocks.size() && k - block.start <= kJointInBlockClasses) {
    const Tally& after = jointTally_[b + 1];
    jointInside = after.tried >= 16 && 10 * after.cut >= 9 * after.tried &&
                  jointInsideTally_[k].gaveUp < kJointGiveUpsBeforeRare;
  }
  // Elsewhere inside a block, its walks, where at this depth their cuts have
  // paid for them: where this depth's subtrees are large and the walks
  // mostly find no deal, as where each mix of a level's first classes leaves
  // the teachers too few pieces and levels for the rest.
  if (!boundary && jointOn_) depthProbes_[k].on = false;
  if (!boundary && !jointInside && stricterTests && jointOn_ && b + 1 < m_.blocks.size() &&
      !jointDealAtDepthFits(k, b, firstOption)) {
    ++stats_.cutNodes;
    return;
  }
  // Every acceptable completion deals the classes left to all teachers at
  // once within their windows and, inside a block, the piece kinds still
  // open (joint_pieces.hpp); no deal is a proof about the state alone, so a
  // boundary's state is dead too.
  if ((boundary || jointInside) && stricterTests && jointOn_ && !jointDealFits(k, b, firstOption)) {
    ++stats_.cutNodes;
    if (key != nullptr) dead_.insert(key);
    return;
  }
  // Where this level's dead subtrees have been long, the counting model.
  if (boundary && subtreeEmptyOnEntry(k, b)) {
    ++stats_.cutNodes;
    if (key != nullptr) dead_.insert(key);
    return;
  }
  openNode(k, b);
  // Leaving the node before its options are all walked: the search ends, or
  // the counting model proved a boundary at or above it dead. At that
  // boundary the walk stops unwinding, and its state is dead.
  auto leaveEarly = [&] {
    if (k == unwindTo_) {
      unwindTo_ = static_cast<std::size_t>(-1);
      if (key != nullptr) dead_.insert(key);
      closeNode(k, b, true);
    } else {
      closeNode(k, b, false);
    }
  };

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
  // A probe of a subtree a walk proved dead walks one child in `sample`.
  const int64_t sample = !boundary && jointOn_ && depthProbes_[k].on ? depthProbes_[k].sample : 1;
  int64_t childrenSeen = 0;
  auto sampled = [&] { return sample == 1 || childrenSeen++ % sample == 0; };

  // Whole placements, from the first option still allowed in the block.
  for (std::size_t t = firstOption; t < n_; ++t) {
    if (!mayReceive(t, level, weight)) continue;
    placeWhole(placement, t, level, weight);

    if (!childEntered || childReachFailure(k, childBlock, lastOfBlock ? 0 : t, false, t, n_) == kChildFits) {
      if (sampled()) explore(k + 1, lastOfBlock ? 0 : t);
    } else {
      // The child would fail its own reach test on entry: count it as visited and cut.
      ++s_.backtrackCalls;
      ++stats_.cutNodes;
    }

    undoWhole(placement, t, level, weight);
    if (s_.tooMany || s_.halted || provenEmpty_ || k >= unwindTo_) return leaveEarly();
  }

  if (n_ >= 2 && s_.currentShared < s_.maxShared) {
    const Poids p1 = block.firstShare;
    const Poids p2 = block.secondShare;
    const std::size_t start = firstOption > n_ ? firstOption - n_ : 0;
    // A split child fails its reach test through one teacher's part, and at
    // later options that part can only narrow (piece kinds only close): a
    // first-share taker that fails ends its row, a second-share taker that
    // fails is passed over from then on, and a teacher that fails with
    // nothing of the class must take part in every later child, so that two
    // such teachers leave one pair at most.
    char* secondFails = &secondFails_[k * n_];
    std::fill(secondFails, secondFails + n_, 0);
    std::size_t mustJoin[2] = {n_, n_};
    bool noPairLeft = false;
    for (std::size_t t1 = start / n_; t1 < n_ && !noPairLeft; ++t1) {
      bool rowEnds = false;
      for (std::size_t t2 = t1 == start / n_ ? start % n_ : 0; t2 < n_ && !rowEnds && !noPairLeft; ++t2) {
        if (t1 == t2) continue;
        if (p1 == p2 && t1 > t2) continue;
        if (secondFails[t2]) continue;
        if ((mustJoin[0] != n_ && mustJoin[0] != t1 && mustJoin[0] != t2) ||
            (mustJoin[1] != n_ && mustJoin[1] != t1 && mustJoin[1] != t2)) {
          continue;
        }
        if (!mayReceive(t1, level, p1) || !mayReceive(t2, level, p2)) continue;

        placeSplit(placement, t1, t2, level, p1, p2);

        const std::size_t option = n_ + t1 * n_ + t2;
        const std::size_t failing =
            childEntered ? childReachFailure(k, childBlock, lastOfBlock ? 0 : option, true, t1, t2) : kChildFits;
        if (failing == kChildFits) {
          if (sampled()) explore(k + 1, lastOfBlock ? 0 : option);
        } else {
          ++s_.backtrackCalls;
          ++stats_.cutNodes;
          if (failing == t1) {
            rowEnds = true;
          } else if (failing == t2) {
            secondFails[t2] = 1;
          } else if (failing < n_) {
            // A third teacher that must take part: no pair holds all three.
            noPairLeft = mustJoin[1] != n_;
            (mustJoin[0] == n_ ? mustJoin[0] : mustJoin[1]) = failing;
          }
        }

        undoSplit(placement, t1, t2, level, p1, p2);
        if (s_.tooMany || s_.halted || provenEmpty_ || k >= unwindTo_) return leaveEarly();
      }
    }
  }

  // Every cut below was a proof about the state alone, never about signatures
  // already seen, so a subtree without an acceptable allocation makes its
  // boundary state dead for good.
  if (key != nullptr && acceptable_ == acceptableBefore) dead_.insert(key);
  if (innerKey != nullptr && acceptable_ == acceptableBefore) innerDead_.insert(innerKey);
  if (!boundary && jointOn_) closeDepthProbe(k, childrenSeen);
  closeNode(k, b, acceptable_ == acceptableBefore);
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

}  // namespace fast_walk

void fastSearch(SolverState& state, FastSearchStats* stats) {
  fastSearch(state, stats, CountingAsks::kTimed);
}

void fastSearch(SolverState& state, FastSearchStats* stats, CountingAsks asks) {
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
  fast_walk::FastSearch(state, model, reach, pieces, asks).run(out);
}

}  // namespace velmora
