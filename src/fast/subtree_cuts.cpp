// The proofs that a subtree of the head (the classes of weight 0 and more)
// holds no acceptable allocation, each a necessary condition that every
// acceptable completion of the node meets: loads that can reach their
// windows (mayComplete, with the reach tables of reach_sets.hpp, the joint
// weight of all teachers and the windows narrowed by the others), the
// wholes and shares of the classes left (piece_counts.hpp), each level's
// takes checked jointly (level_takes.hpp), the joint deal of every class
// left (joint_pieces.hpp), and the child's reach test run from its parent.
// Also the key under which a boundary state proven dead is remembered
// (dead_states.hpp). The walk (fast_search.cpp) calls them; none changes
// the state of the search.
#include <algorithm>
#include <cstring>

#include "search_walk.hpp"
#include "thread_clock.hpp"

namespace velmora::fast_walk {

// Teacher t at a node of block b with `inBlock` of its classes left, as the
// level-takes and joint-deal tests see it: its window narrowed by the
// others', its levels left, and of the current block whether it holds the
// level, how many pieces it can still take and of which kinds.
template <typename Part>
void FastSearch::describeTeacher(std::size_t t, std::size_t b, int64_t inBlock, std::size_t firstOption,
                                 Part& part) const {
  const LevelBlock& block = m_.blocks[b];
  part.low = narrowLow_[t];
  part.high = narrowHigh_[t];
  part.levelsLeft = m_.maxLevels[t] - s_.teacherLevelsHeld[t];
  const int64_t count = levelCount(t, block.level);
  part.held = count > 0;
  int64_t pieces = 0;
  if (m_.mayTake[m_.at(t, b)] && (count > 0 || part.levelsLeft > 0)) {
    pieces = std::max<int64_t>(0, std::min(inBlock, m_.maxPerLevel[t] - count));
  }
  part.pieces = static_cast<std::size_t>(pieces);
  part.kinds = pieceKinds(t, block, firstOption);
}

// At node k of block b: whether the rest of the block and every level after
// it can be shared out in takes that bring each teacher into its window
// (level_takes.hpp).
bool FastSearch::levelTakesFit(std::size_t k, std::size_t b, std::size_t firstOption) {
  const LevelBlock& block = m_.blocks[b];
  // Inside a block, where the test rarely cuts, it runs only now and then.
  const bool inside = k != block.start;
  Tally& tally = inside ? takesInsideTally_[b] : takesTally_[b];
  if (inside && tally.rests(4, tally.tried >= 16)) return true;
  ++tally.tried;
  const int64_t classesLeft = static_cast<int64_t>(m_.classCount - k);
  const int64_t inBlock = static_cast<int64_t>(block.start + block.count - k);
  const int64_t splitsLeft = std::min<int64_t>(m_.maxSplits - s_.currentShared, classesLeft);
  for (std::size_t t = 0; t < n_; ++t) describeTeacher(t, b, inBlock, firstOption, windows_[t]);
  const bool fits = levelTakes_.feasible(b, static_cast<std::size_t>(inBlock), splitsLeft, windows_);
  testWork_ += kTakesTestSteps;
  if (!fits) ++tally.cut;
  return fits;
}

// Every teacher at node k of block b as the joint deal sees it, into
// dealers_; with the block's classes and the splits left there.
void FastSearch::describeDealers(std::size_t k, std::size_t b, std::size_t firstOption, int64_t& inBlock,
                                 int64_t& splitsLeft) {
  const LevelBlock& block = m_.blocks[b];
  const int64_t classesLeft = static_cast<int64_t>(m_.classCount - k);
  inBlock = static_cast<int64_t>(block.start + block.count - k);
  splitsLeft = std::min<int64_t>(m_.maxSplits - s_.currentShared, classesLeft);
  for (std::size_t t = 0; t < n_; ++t) describeTeacher(t, b, inBlock, firstOption, dealers_[t]);
}

// At node k of block b: whether the classes left can be dealt to all the
// teachers at once (joint_pieces.hpp), within the windows mayComplete left.
bool FastSearch::jointDealFits(std::size_t k, std::size_t b, std::size_t firstOption) {
  // Where the test rarely cuts, it runs only now and then: skipping it or
  // giving up leaves the subtree to the search, which stays exact. Its walks
  // that give up cost the whole budget each, so a few of them without cuts
  // count as many tries.
  Tally& tally = k == m_.blocks[b].start ? jointTally_[b] : jointInsideTally_[k];
  const bool triedEnough = tally.tried >= 16 || tally.gaveUp >= kJointGiveUpsBeforeRare;
  if (tally.rests(4, triedEnough)) return true;
  ++tally.tried;
  int64_t inBlock = 0, splitsLeft = 0;
  describeDealers(k, b, firstOption, inBlock, splitsLeft);
  const int64_t budget = tally.gaveUp >= 2 ? kJointDealFewSteps
                                           : std::clamp<int64_t>(kJointDealStepsPerNode * s_.backtrackCalls,
                                                                 kJointDealFewSteps, kJointDealSteps);
  // The walk with the later levels of one weight pooled first: it has far
  // fewer counts to try, and when it finds no deal there is none. Else the
  // walk level by level.
  int64_t steps = 0;
  bool gaveUp = false;
  bool fits = dealInFasterOrder(tally, b, inBlock, splitsLeft, budget, true, steps, gaveUp);
  stats_.jointSteps += steps;
  if (fits && jointPieces_.pooledAny()) {
    fits = dealInFasterOrder(tally, b, inBlock, splitsLeft, budget, false, steps, gaveUp);
    stats_.jointSteps += steps;
  } else if (!fits) {
    ++stats_.jointPooledCuts;
    ++tally.pooledCut;
  }
  if (!fits) ++tally.cut;
  ++stats_.jointTests;
  stats_.jointCuts += fits ? 0 : 1;
  stats_.jointGaveUp += gaveUp ? 1 : 0;
  tally.gaveUp += gaveUp ? 1 : 0;
  return fits;
}

// At node k inside block b, where the joint deal is not asked in full: its
// walks, first with alike levels pooled, then level by level, each where at
// this depth it saves more work than it costs. What a walk saves is measured
// on probes: at the first kDepthProbesMeasured nodes of a depth, then at one
// node in kDepthProbeSpacing where a walk is asked there and one in
// kDepthRareProbeSpacing where none is, both walks run but neither cuts, and
// the subtree is walked all the same; a walk saves there the work of the
// subtree (its nodes and the walks below) when it found no deal. So a walk
// pays where its average saving on probes outweighs its average cost (its
// steps and its setting up). Measured so, a walk that cuts most nodes but
// only those whose subtrees end at once, as where one level's mixes of
// teachers leave the next level impossible to share out a class or two
// later, is seen to cost more than it saves ("climb school 1291b": level by
// level walks of 60,000 steps at 6e's fourth class cut 98 % of the nodes,
// whose subtrees averaged 20,000); a walk that cuts the few large subtrees
// pays even where it rarely cuts. Before its first kDepthWalkProbesMeasured
// probes, a walk is guessed to cut as often as it did where it was asked. A
// walk gets at most twice the average probed subtree's work in steps:
// beyond, it would cost more than the subtree.
// The walk level by level is judged on the probes where the pooled walk
// found a deal: it is asked on the nodes the pooled one lets through, and
// where alike levels differ in who must or may take them (a scarce level
// several teachers require, pooled with a large one), it cuts where the
// pooled walk cannot.
bool FastSearch::jointDealAtDepthFits(std::size_t k, std::size_t b, std::size_t firstOption) {
  DepthTally& depth = jointDepthTally_[k];
  DepthProbe& probe = depthProbes_[k];
  const bool measuring = depth.probes < kDepthProbesMeasured;
  bool pooled = false, levels = false;
  int64_t budget = 0;
  if (measuring) {
    // The first subtrees are measured: what a walk could save is bounded by
    // them, and on small trees they are all there is. Their walks run as on
    // probes while all such walks have used at most 1/kMeasuredWalkShare of
    // the search's work, with what is left of that as budget.
    probe = DepthProbe{};
    probe.on = true;
    budget = subtreeWork() / kMeasuredWalkShare - measuredWalkSteps_;
    if (budget < kOrderTrialSteps) {
      probe.workAfter = subtreeWork();
      return true;
    }
  } else {
    const int64_t worth = depth.probeWork / depth.probes;
    auto pays = [&](const DepthWalks& walks) {
      const int64_t cost = walks.askCost();
      // Before its first probes, a walk is taken to cut every subtree it has
      // not yet been asked at, and as often as it did where it was asked: walks
      // that gave up there end the guess at once.
      if (walks.probes < kDepthWalkProbesMeasured) {
        return worth * (walks.tally.cut + 1) > cost * (walks.tally.tried + 1);
      }
      return walks.saved / walks.probes > cost;
    };
    pooled = pays(depth.pooled);
    levels = pays(depth.levels);
    int64_t spacing = pooled || levels ? kDepthProbeSpacing : kDepthRareProbeSpacing;
    if ((pooled || levels) && depth.pooled.probes >= kDepthWalkProbesMeasured) {
      // What a probe costs beyond a node's walks: the subtree a walk would
      // have saved.
      const int64_t extra = (depth.pooled.saved + depth.levels.saved) / depth.pooled.probes;
      int64_t walkCost = 0;
      if (pooled && depth.pooled.tally.tried > 0) walkCost += depth.pooled.askCost();
      if (levels && depth.levels.tally.tried > 0) walkCost += depth.levels.askCost();
      spacing = std::clamp<int64_t>(kDepthProbeOverhead * extra / std::max<int64_t>(1, walkCost),
                                    kDepthProbeSpacing, kDepthSparseProbeSpacing);
    }
    probe.on = ++depth.nodes % spacing == 0;
    if (!probe.on && !pooled && !levels) return true;
    budget = std::clamp<int64_t>(2 * worth, kOrderTrialSteps, kJointDealSteps);
  }
  int64_t inBlock = 0, splitsLeft = 0;
  describeDealers(k, b, firstOption, inBlock, splitsLeft);
  // A walk of a measured node that ran out of its small budget tells
  // neither what a walk costs nor what it saves: it is left out of the
  // figures, and so is the probe.
  bool measureCut = false;
  auto walk = [&](DepthWalks& walks, bool pooledLevels) {
    int64_t steps = 0;
    bool gaveUp = false;
    const bool fits = dealInFasterOrder(walks.tally, b, inBlock, splitsLeft, budget, pooledLevels, steps, gaveUp);
    stats_.jointSteps += steps;
    ++stats_.jointTests;
    stats_.jointGaveUp += gaveUp ? 1 : 0;
    if (measuring) {
      measuredWalkSteps_ += steps;
      budget = std::max<int64_t>(1, budget - steps);
      if (gaveUp) {
        measureCut = true;
        return true;
      }
    }
    ++walks.tally.tried;
    walks.steps += steps;
    walks.tally.gaveUp += gaveUp ? 1 : 0;
    if (fits) return true;
    ++walks.tally.cut;
    return false;
  };
  // A probe runs both walks and cuts nothing; otherwise each walk runs where
  // it pays. The walk level by level runs where the pooled one found a deal
  // and pooled some levels: without alike levels the two are the same walk.
  const bool askPooled = probe.on || pooled;
  const bool pooledCut = askPooled && !walk(depth.pooled, true);
  const bool levelsAsked =
      (probe.on || levels) && !pooledCut && !measureCut && (!askPooled || jointPieces_.pooledAny());
  const bool levelsCut = levelsAsked && !walk(depth.levels, false);
  if (probe.on) {
    probe.walked = !measureCut;
    probe.pooledCut = pooledCut;
    probe.levelsAsked = levelsAsked && !measureCut;
    probe.levelsCut = levelsCut;
    // A walk proved the subtree holds no acceptable allocation: only a
    // sample of its children need be walked to measure it.
    probe.sample = pooledCut || levelsCut ? kDeadProbeSample : 1;
    stats_.sampledProbes += pooledCut || levelsCut ? 1 : 0;
    probe.workAfter = subtreeWork();
    return true;
  }
  if (!pooledCut && !levelsCut) return true;
  ++stats_.jointCuts;
  stats_.jointPooledCuts += pooledCut ? 1 : 0;
  ++stats_.pooledInsideCuts;
  return false;
}

// The end of a node's subtree inside a block: if it was a probe, what each
// walk would have saved there.
void FastSearch::closeDepthProbe(std::size_t k, int64_t children) {
  DepthProbe& probe = depthProbes_[k];
  if (!probe.on) return;
  probe.on = false;
  DepthTally& depth = jointDepthTally_[k];
  // Of a sampled subtree, its children walked stand for all.
  const int64_t walked = std::max<int64_t>(1, (children + probe.sample - 1) / probe.sample);
  const int64_t work = (subtreeWork() - probe.workAfter) * std::max<int64_t>(1, children) / walked;
  ++depth.probes;
  depth.probeWork += work;
  if (depth.probes > kDepthProbeWindow) depth.age();
  if (!probe.walked) return;
  ++depth.pooled.probes;
  depth.pooled.saved += probe.pooledCut ? work : 0;
  depth.levels.probes += probe.levelsAsked ? 1 : 0;
  depth.levels.saved += probe.levelsCut ? work : 0;
}

void FastSearch::DepthTally::age() {
  probes = (probes + 1) / 2;
  probeWork /= 2;
  for (DepthWalks* walks : {&pooled, &levels}) {
    walks->probes = (walks->probes + 1) / 2;
    walks->saved /= 2;
  }
}

// One joint deal walk, pooled or level by level, in the order of the
// teachers (joint_pieces.hpp) that has walked fewer steps at this place.
// The two orders differ in whether the teachers open to the scarcest level
// come first; either tries every deal, so the answer is the same, but the
// steps can differ a hundredfold, one way on one request and the other way
// on the next ("climb school 1031" and "1061" end only with the scarce level
// first, "climb school 1081" far sooner without). So each walk runs in the
// order faster so far; the first kOrderTrials walks of each kind at a place
// that take kOrderTrialSteps or more, and one in kOrderRetrials of those
// after them, run in the other order too, with at most twice the steps the
// first took (beyond, it would lose anyway), or a quarter of the budget when
// the first gave up (where both give up, the trial costs that much more).
// The first walk that ends answers. `steps`: those walked; `gaveUp`: no walk
// ended.
bool FastSearch::dealInFasterOrder(Tally& tally, std::size_t b, int64_t inBlock, int64_t splitsLeft,
                                   int64_t budget, bool pooled, int64_t& steps, bool& gaveUp) {
  OrderTrials& trials = tally.orders[pooled ? 1 : 0];
  testWork_ += kWalkSetUpSteps;
  const std::size_t classes = static_cast<std::size_t>(inBlock);
  const int favourite = trials.steps[1] < trials.steps[0] ? 1 : 0;
  bool answer = jointPieces_.mayDeal(b, classes, splitsLeft, dealers_, budget, pooled, favourite == 1);
  steps = jointPieces_.steps();
  gaveUp = jointPieces_.gaveUp();
  // A short walk leaves nothing to gain.
  if (!gaveUp && steps < kOrderTrialSteps) return answer;
  if (trials.tried >= kOrderTrials && ++trials.walks % kOrderRetrials != 0) return answer;
  ++trials.tried;
  trials.steps[favourite] += steps;
  const int64_t cap = gaveUp ? budget / 4 : std::min(budget, 2 * steps);
  const bool fits = jointPieces_.mayDeal(b, classes, splitsLeft, dealers_, cap, pooled, favourite == 0);
  trials.steps[1 - favourite] += jointPieces_.steps();
  steps += jointPieces_.steps();
  if (gaveUp && !jointPieces_.gaveUp()) {
    answer = fits;
    gaveUp = false;
  }
  return answer;
}

// Whether the request has no acceptable allocation at all, asked from
// kWholeProofAfter on: the counting model whenever it is owed a slice of its
// share of the CPU time used, the joint deal of every class from the start,
// with the teachers' own windows, each time that time has grown
// kWholeProofSpacing times. A proof that answered without running out of
// budget found a deal or an allocation and is not asked again. Sets
// provenEmpty_, which unwinds the walk: nothing below any node is then
// acceptable, so leaving the rest of the tree changes no answer.
bool FastSearch::wholeRequestEmpty() {
  // The clock is read every kWholeProofCheckNodes nodes' worth of work (the
  // joint deal's steps counted in), or sooner when the last reading of the
  // asks below nodes shows the joint deal due: where those asks make nodes
  // slow, a thousand nodes can take seconds.
  if (subtreeWork() < nextClockReading_ && !(wholeJointOn_ && clock_ >= wholeProofAt_)) return false;
  nextClockReading_ = subtreeWork() + kStepsPerNode * kWholeProofCheckNodes;
  const std::chrono::nanoseconds now = threadCpuTime();
  const std::chrono::nanoseconds used = now - searchStart_;
  if (used < kWholeProofAfter) return false;
  bool proven = false;
  const std::chrono::nanoseconds owed = used / kWholeCountShare - wholeCountUsed_;
  if (wholeCountOn_ && owed >= used / kWholeCountSlices) {
    proven = wholeCountFails(owed);
    wholeCountUsed_ += threadCpuTime() - now;
  }
  if (!proven && wholeJointOn_ && now >= wholeProofAt_) {
    proven = wholeDealFails(used / kWholeProofShare);
    const std::chrono::nanoseconds after = threadCpuTime();
    wholeProofAt_ = after + (kWholeProofSpacing - 1) * (after - searchStart_);
  }
  wholeProofOn_ = wholeJointOn_ || wholeCountOn_;
  if (!proven) return false;
  stats_.wholeRequestProven = true;
  provenEmpty_ = true;
  return true;
}

bool FastSearch::wholeDealFails(std::chrono::nanoseconds budget) {
  if (!wholeJointOn_) return false;
  // Its floor of steps holds once the counting model is no longer asked:
  // while it is, that model is the first proof and this one gets its share.
  const int64_t steps = std::max<int64_t>(
      wholeCountOn_ ? 0 : kWholeJointLeastSteps,
      wholeJointStepsPerMs_ * std::chrono::duration_cast<std::chrono::microseconds>(budget).count() / 1000);
  const std::chrono::nanoseconds began = threadCpuTime();
  std::vector<JointPieces::Teacher> start(n_);
  for (std::size_t t = 0; t < n_; ++t) {
    JointPieces::Teacher& part = start[t];
    part.low = m_.minLoad[t];
    part.high = std::max<Poids>(m_.maxLoad[t], 0);
    part.levelsLeft = m_.maxLevels[t];
    part.held = false;
    part.pieces = part.levelsLeft > 0 ? m_.pieceLimit(t, 0) : 0;
    part.kinds = kWholeClass | kFirstShare | kSecondShare;
  }
  const std::size_t classes = m_.blocks[0].count;
  bool fits = wholePieces_.mayDeal(0, classes, m_.maxSplits, start, steps, true);
  bool gaveUp = wholePieces_.gaveUp();
  int64_t walked = wholePieces_.steps();
  // The level-by-level walk gets what the pooled one left of the steps.
  if (fits && wholePieces_.pooledAny()) {
    fits = wholePieces_.mayDeal(0, classes, m_.maxSplits, start, std::max<int64_t>(1, steps - walked));
    gaveUp = gaveUp || wholePieces_.gaveUp();
    walked += wholePieces_.steps();
  }
  stats_.jointSteps += walked;
  ++stats_.jointTests;
  // The walk's speed varies with the request and the machine's load: the
  // next ask's steps follow the speed measured on this one.
  const int64_t micros = std::chrono::duration_cast<std::chrono::microseconds>(threadCpuTime() - began).count();
  if (gaveUp && micros >= 1000) {
    wholeJointStepsPerMs_ = std::max<int64_t>(1, walked * 1000 / micros);
  }
  if (fits && !gaveUp) wholeJointOn_ = false;
  if (fits) return false;
  ++stats_.jointCuts;
  return true;
}

bool FastSearch::wholeCountFails(std::chrono::nanoseconds budget) {
  if (!wholeCountOn_) return false;
  ++stats_.oracleTests;
  const bool resume = wholeCountAsk_ != 0 && oracle_.lastAsk(CountOracle::kRootWalk) == wholeCountAsk_;
  const CountOracle::Answer answer =
      oracle_.exists(nullptr, 0, static_cast<int64_t>(m_.blocks[0].count), m_.maxSplits, budget, resume);
  wholeCountAsk_ = answer == CountOracle::Answer::kUnknown ? oracle_.lastAsk(CountOracle::kRootWalk) : 0;
  if (answer == CountOracle::Answer::kUnknown) ++stats_.oracleGaveUp;
  // Asked again only while more time may settle it: a model beyond what the
  // walk packs, or at its cap of failed states, would cost a listing of every
  // teacher's choices at each ask for nothing.
  if (answer == CountOracle::Answer::kSome ||
      (answer == CountOracle::Answer::kUnknown && !oracle_.mayResume(CountOracle::kRootWalk))) {
    wholeCountOn_ = false;
  }
  if (answer != CountOracle::Answer::kNone) return false;
  ++stats_.oracleCuts;
  return true;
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

  // Every teacher below its minimum needs that much of the weight left, and
  // some number of pieces more; a class makes one piece, or two when split.
  Poids missingTotal = 0;
  int64_t piecesNeeded = 0;
  int64_t blockPieces = 0, blockWholes = 0;  // what the teachers can still take of this block
  for (std::size_t t = 0; t < n_; ++t) {
    const unsigned kinds = pieceKinds(t, block, firstOption);
    const int64_t pieces = blockPiecesOpen(t, b, inBlock, kinds);
    blockPieces += (kinds & kWholeClass) || splitsLeft > 0 ? pieces : 0;
    if (kinds & kWholeClass) blockWholes += pieces;

    const Poids missing = m_.minLoad[t] - s_.teacherPoids[t];
    if (missing <= 0) continue;
    missingTotal += missing;
    const int64_t needed = piecesToMinimum(t, b, missing, pieces, splitsLeft, kinds);
    if (needed == kNoWay) return false;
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

// How many pieces of block b, `inBlock` of its classes left, teacher t can
// still take with piece kinds `kinds`: none where it may not take the level,
// has no level left for it, or has passed its options.
int64_t FastSearch::blockPiecesOpen(std::size_t t, std::size_t b, int64_t inBlock, unsigned kinds) const {
  const int64_t count = levelCount(t, m_.blocks[b].level);
  const int64_t levelsLeft = m_.maxLevels[t] - s_.teacherLevelsHeld[t];
  if (!m_.mayTake[m_.at(t, b)] || (count == 0 && levelsLeft <= 0) || kinds == 0) return 0;
  return std::max<int64_t>(0, std::min<int64_t>(inBlock, m_.maxPerLevel[t] - count));
}

// The fewest pieces that can make up teacher t's `missing` weight: the
// heaviest first, from the `pieces` it can still take of block b (wholes, or
// shares while splits are left) and from every later block it may take
// (ignoring its levels left, which only asks for more); kNoWay when they
// cannot reach it.
int64_t FastSearch::piecesToMinimum(std::size_t t, std::size_t b, Poids missing, int64_t pieces,
                                    int64_t splitsLeft, unsigned kinds) const {
  const LevelBlock& block = m_.blocks[b];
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
  const bool laterLevels = m_.maxLevels[t] - s_.teacherLevelsHeld[t] > 0;
  return fewestPieces(t, b, missing, 0, 0, currentPieces, current, laterLevels);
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
// its own mayComplete: one teacher's window missed (that teacher is
// answered), the weight left out of the range of the windows' sums, or more
// pieces needed than the classes left can make (n is answered); kChildFits
// when it passes. Such a child would be cut on entry (a child opening the
// next block tests its required levels first, and is cut either way), so
// cutting it here changes nothing. A teacher's part depends only on what it
// took and on its piece kinds, so siblings share it.
std::size_t FastSearch::childReachFailure(std::size_t k, std::size_t b, std::size_t option, bool split,
                                          std::size_t r1, std::size_t r2) {
  if (!childReachOn_) return kChildFits;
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
  int64_t piecesNeeded = 0;
  for (std::size_t t = 0; t < n_; ++t) {
    const unsigned kinds = pieceKinds(t, block, option);
    const std::size_t slot = t == r1 ? firstSlot : t == r2 ? 32 : idleSlot;
    ChildReach& memo = childReach_[(k * n_ + t) * kChildSlots + slot + kinds];
    if (memo.stamp != stamp) {
      memo.stamp = stamp;
      memo.fits = teacherReach(t, b, inBlock, splitsLeft, kinds, memo.lowest, memo.highest);
      const Poids missing = m_.minLoad[t] - s_.teacherPoids[t];
      memo.pieces = 0;
      if (memo.fits && missing > 0) {
        memo.pieces = piecesToMinimum(t, b, missing, blockPiecesOpen(t, b, inBlock, kinds), splitsLeft, kinds);
        memo.fits = memo.pieces < kNoWay;
      }
    }
    if (!memo.fits) return t;
    lowSum += memo.lowest;
    highSum += memo.highest;
    piecesNeeded += memo.pieces;
  }
  // mayComplete's count of pieces: one a class left, two when split.
  const bool fails = lowSum > remaining || highSum < remaining || piecesNeeded > classesLeft + splitsLeft;
  return fails ? n_ : kChildFits;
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

// The dead-state key of node k inside a block, its walk's first option open
// `firstOption`: bit 63 (never set in a boundary's key), the class, the
// first option and the splits left; per teacher, in the boundaries' order
// of the teachers and unsorted (the first option tells teachers apart), its
// load, its count of the block's level and its levels held.
void FastSearch::innerKey(std::size_t k, std::size_t firstOption, uint64_t* key) const {
  const LevelId level = m_.blocks[m_.blockOf[k]].level;
  const int64_t classesLeft = static_cast<int64_t>(m_.allClasses - k);
  const int64_t splitsLeft = std::min<int64_t>(m_.allSplits - s_.currentShared, classesLeft);
  key[0] = (uint64_t{1} << 63) | (static_cast<uint64_t>(k) << 40) | (static_cast<uint64_t>(firstOption) << 20) |
           static_cast<uint64_t>(splitsLeft);
  for (std::size_t i = 0; i < n_; ++i) {
    const std::size_t t = m_.groupedTeachers[i];
    key[1 + i] = (static_cast<uint64_t>(s_.teacherPoids[t]) << (kSlotBits + kCountBits)) |
                 (static_cast<uint64_t>(levelCount(t, level)) << kSlotBits) |
                 static_cast<uint64_t>(s_.teacherLevelsHeld[t]);
  }
}

}  // namespace velmora::fast_walk
