// The state of one fast search and its steps: the walk over the options
// (fast_search.cpp), the proofs that a subtree holds no acceptable allocation
// (subtree_cuts.cpp for the classes of weight 0 and more, tail_cuts.cpp for
// those of negative weight) and the tables they read. Internal to src/fast.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "count_oracle.hpp"
#include "dead_states.hpp"
#include "fast_model.hpp"
#include "fast_search.hpp"
#include "joint_pieces.hpp"
#include "level_takes.hpp"
#include "piece_counts.hpp"
#include "reach_sets.hpp"

namespace velmora::fast_walk {

// Memory for remembered dead states (growth briefly holds the old arrays as
// well); with the reach tables (16 MiB at most), the piece counts (8 MiB), the
// level takes (4 MiB, 4 MiB more for their kept builds, 1 MiB for their kept
// shapes), the children's reach memo (4 MiB) and the joint deal's kept
// answers (about 4 MiB) and the dead states inside blocks (4 MiB) a solve
// stays under 65 MB.
constexpr std::size_t kDeadStateBytes = std::size_t{12} << 20;
// Memory for remembered dead states inside blocks (innerKey), apart from the
// boundaries' so that they never crowd those out.
constexpr std::size_t kInnerDeadStateBytes = std::size_t{4} << 20;
// Memory for the boundary keys kept during the search.
constexpr std::size_t kBoundaryKeyBytes = std::size_t{1} << 20;
// Memory for the children's reach memo.
constexpr std::size_t kChildReachBytes = std::size_t{4} << 20;
// Steps of one joint deal test before it gives up: in proportion to the
// nodes visited so far, so that the tests cost a bounded share of the search,
// between a floor that lets the first tests finish and a ceiling of a few
// milliseconds. Where two walks at the same place have given up, the next
// ones there get the floor only: that place's walks rarely end in time.
constexpr int64_t kJointDealStepsPerNode = 64;
constexpr int64_t kJointDealFewSteps = 50000;
constexpr int64_t kJointDealSteps = 1000000;
// Walks at one place that gave up, after which that place's test counts as
// tried enough to be run only now and then where it rarely cuts.
constexpr int64_t kJointGiveUpsBeforeRare = 4;
// A node costs the search about as much time as this many steps of the
// joint deal's walk: 0.45-0.5 µs a node against 70-80 ns a step, measured on
// "climb school 1171". The search's work is counted in steps so (nodes, the
// walks' own steps and the tests below), and the walks inside a block are
// asked at a depth where the work they save there outweighs their steps.
constexpr int64_t kStepsPerNode = 6;
// The probes of the walks at a depth inside a block (jointDealAtDepthFits):
// the first nodes there, then one node in kDepthProbeSpacing where a walk
// is asked and one in kDepthRareProbeSpacing where none is; their figures
// are halved every kDepthProbeWindow probes, so that the latest weigh most.
// A walk's own figures count once it has kDepthWalkProbesMeasured probes.
// A probe where a walk would have cut walks the subtree the walk saves, so
// where that is far more than the walks cost, probes come further apart, up
// to one node in kDepthSparseProbeSpacing, for them to cost about
// 1/kDepthProbeOverhead of the walks: "climb team 1542", whose pooled walks
// save 10 to 30 times their steps at 6e's third to sixth classes, walked 47 M
// steps with a probe every 16 nodes, 36 M so (a quarter instead of a
// sixteenth: 40 M).
constexpr int64_t kDepthProbesMeasured = 4;
constexpr int64_t kDepthProbeSpacing = 16;
constexpr int64_t kDepthRareProbeSpacing = 64;
constexpr int64_t kDepthProbeWindow = 64;
constexpr int64_t kDepthWalkProbesMeasured = 2;
constexpr int64_t kDepthProbeOverhead = 16;
constexpr int64_t kDepthSparseProbeSpacing = 1024;
// A probe whose walk proved its subtree holds no acceptable allocation walks
// one child in kDeadProbeSample (the first of each run), its work counted
// as the children walked stand for all: exact all the same, as nothing
// below is acceptable. The first nodes of a depth run the walks as probes
// too, while all those walks have used at most 1/kMeasuredWalkShare of the
// search's work: unwalked, each of 6e's first nodes in "climb team 1542"
// let through some 90 children whose walks cost 40,000 steps each. On the
// named requests, the sampled probes and the walked first nodes took the
// sum of their work from 249 M to 211 M steps.
constexpr int64_t kDeadProbeSample = 8;
constexpr int64_t kMeasuredWalkShare = 16;
// What a walk at a depth not yet asked is taken to cost, and what setting up
// any walk costs (describing the teachers, numbering their suffixes): about
// 5 µs, measured on "climb school 1271" where walks average 30 steps.
constexpr int64_t kDepthFirstSteps = 2000;
constexpr int64_t kWalkSetUpSteps = 64;
// What a level takes test costs, in steps. The search's work counts it, and
// every walk's setting up: where a level's boundaries are many and nearly
// all cut by those tests, the subtrees a walk saves are mostly these tests,
// which nodes alone did not show ("climb team 1962a": 614 k nodes, 1.2 s
// with the work counted in nodes and steps, 20 k nodes, 0.2 s so).
constexpr int64_t kTakesTestSteps = 32;
// Classes into a block within which the joint deal is tested in full where
// the next block's boundaries are nearly all dead; beyond, only its pooled
// walk and its walk level by level, each where it pays at that depth
// (jointDealAtDepthFits).
constexpr std::size_t kJointInBlockClasses = 3;
// The joint deal walks of one kind at one place that run in both orders of
// the teachers: of those that take kOrderTrialSteps or more, the first
// kOrderTrials, then one in kOrderRetrials (see dealInFasterOrder).
constexpr int64_t kOrderTrialSteps = 2000;
constexpr int64_t kOrderTrials = 2;
constexpr int64_t kOrderRetrials = 32;
// Widest sum set of the joint weight test.
constexpr Poids kMaxJointBits = 8192;
// The proofs that a request has no acceptable allocation at all, asked once
// the search has used kWholeProofAfter of CPU time without finding one (the
// clock read every kWholeProofCheckNodes nodes, the joint deal's steps
// counted as nodes by kStepsPerNode).
// The joint deal of every class from the start begins anew at each ask: it is
// asked then, and again each time the time used has grown kWholeProofSpacing
// times, with 1/kWholeProofShare of the time used so far (also while the
// counting model is still asked: with half of that, "climb team 1282", which
// the deal proves empty in 0.85 M steps and the counting model cannot, had
// 25 ms at its first ask, gave up, and waited until 0.6 s for the next; it
// took 1.0 s, now 0.35 s), kJointStepsPerMs steps a millisecond at
// first, then at the speed measured on its last ask, and, once the counting
// model is no longer asked, never fewer than kWholeJointLeastSteps: while it
// is, that floor cost "climb school 1081" and "sweep school 901" a walk of
// 2^21 steps that gave up (about 0.15 s each). "sweep team 1022" (no
// allocation, nine teachers, 27 classes; the counting model gives up on it)
// is proven in about 1.1 M steps (60 ms), and with the first ask at 0.75-1 M
// steps the second came only after 1.2 s of slow nodes. A request
// with allocations none of which is found in the first 200 ms pays that
// first ask once at most.
// The counting model goes on where its last ask stopped, so no time given to
// it is lost: it may use 1/kWholeCountShare of all the time used, and is asked
// whenever it is owed at least 1/kWholeCountSlices of that time, until it
// answers or gives up for good. A request without allocation that it settles
// in 0.35 s alone ("sweep school 901") took 1.3-1.5 s when its slices followed
// the joint deal's schedule and 1.1-1.5 s with a third of the time; with half,
// 0.7-0.8 s. A request it cannot settle may pay up to as much again as its
// search while the walk goes on, until the walk reaches its cap of failed
// states in one split vector.
constexpr std::chrono::milliseconds kWholeProofAfter{200};
constexpr int64_t kWholeProofShare = 4;
constexpr int64_t kWholeProofSpacing = 3;
constexpr int64_t kWholeCountShare = 2;
constexpr int64_t kWholeCountSlices = 16;
constexpr int64_t kJointStepsPerMs = 30000;
constexpr int64_t kWholeJointLeastSteps = int64_t{1} << 21;
constexpr int64_t kWholeProofCheckNodes = 1024;
// The same proof for the subtree below a node past the first level
// (count_proofs.cpp): asked of the counting model once the subtree has used
// kSubtreeProofAfter of CPU time without an acceptable allocation, and again
// each time that time has grown kSubtreeProofSpacing times, with
// 1/kSubtreeProofShare of it (an ask goes on where the last one stopped);
// asked on entry, with that share of their mean time, at the boundaries of a
// level whose dead subtrees have taken at least kSubtreeProofAfter on
// average. Asks that prove nothing may use at most 1/kSubtreeProofShare of
// the search's time in all. The clock is read every kSubtreeCheckNodes
// nodes. Measured on the climb's finds, a half and doubling prove their big
// subtrees about twice as soon as a quarter and tripling, for the same
// sweeps. On "climb school 925" the proofs below nodes take 3-7 ms, for
// subtrees that mostly end before 20 ms: asked from 10 ms rather than 20,
// its time went down by about a quarter; sweeps unchanged within noise.
constexpr std::chrono::milliseconds kSubtreeProofAfter{10};
constexpr int64_t kSubtreeProofShare = 2;
constexpr int64_t kSubtreeProofSpacing = 2;
constexpr int64_t kSubtreeCheckNodes = 256;
// Levels-left counts fit in the low bits of a dead-state key word; the load
// above them fits since loads stay below 2^51.
constexpr unsigned kSlotBits = 11;
// Inside a block a teacher's count of the block's level fits in kCountBits
// more, between levels held and load (blocks of fewer classes only).
constexpr unsigned kCountBits = 6;

class FastSearch {
 public:
  FastSearch(SolverState& state, const FastModel& model, const ReachSets& reach,
             const PieceCounts& pieces, CountingAsks asks = CountingAsks::kTimed);
  void run(FastSearchStats& stats);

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
  static constexpr std::size_t kChildFits = static_cast<std::size_t>(-1);
  std::size_t childReachFailure(std::size_t k, std::size_t b, std::size_t option, bool split,
                                 std::size_t r1, std::size_t r2);
  bool teacherReach(std::size_t t, std::size_t b, int64_t inBlock, int64_t splitsLeft,
                    unsigned kinds, Poids& lowest, Poids& highest) const;
  void completeAllocation();
  bool requiredLevelHeld(std::size_t block) const;
  bool mayComplete(std::size_t k, std::size_t b, std::size_t firstOption);
  bool jointWeightReachable(Poids remaining, Poids lowSum, Poids highSum);
  bool wholesAndSharesMatch(std::size_t k, std::size_t b, std::size_t firstOption);
  // The pieces the teachers still need, with the current block's classes
  // shared among them (piece_supply.cpp); `needs_`, `supply_` and `dealt_`
  // are its scratch, for blocks of up to kMaxSupplyHalves / 2 classes left.
  bool piecesSuffice(std::size_t k, std::size_t b, std::size_t firstOption);
  bool piecesSufficeAlways(std::size_t k, std::size_t b, std::size_t firstOption);
  // What fewestPieces answers when the pieces cannot reach the weight; far
  // enough from the limit that a few of them still add up.
  static constexpr int64_t kNoWay = std::numeric_limits<int64_t>::max() / 4;
  int64_t blockPiecesOpen(std::size_t t, std::size_t b, int64_t inBlock, unsigned kinds) const;
  int64_t piecesToMinimum(std::size_t t, std::size_t b, Poids missing, int64_t pieces, int64_t splitsLeft,
                          unsigned kinds) const;
  int64_t fewestPieces(std::size_t t, std::size_t b, Poids missing, int64_t wholes, Poids whole,
                       int64_t shares, Poids share, bool laterLevels) const;
  struct Need {
    bool counted = false, mustTake = false, later = false;
    Poids missing = 0, share = 0;
    int64_t pieces = 0, wholes = 0, shares = 0;
    unsigned kinds = 0;
  };
  int64_t piecesTaking(std::size_t t, std::size_t b, const Need& need, Poids weight, int64_t taken) const;
  static constexpr int64_t kMaxSupplyHalves = 64;
  std::vector<Need> needs_;
  std::vector<int64_t> supply_, dealt_, nextDealt_;
  // The same with first and second shares dealt apart, for blocks of unequal
  // shares with up to kMaxPairClasses classes left; scratch of
  // sharesOfEachKindSuffice.
  static constexpr int64_t kMaxPairClasses = 8;
  static constexpr std::size_t kPairCells = (kMaxPairClasses + 1) * (kMaxPairClasses + 1);
  struct PairTaking {
    std::size_t firsts = 0, seconds = 0;
    int64_t pieces = 0;
  };
  std::vector<PairTaking> pairTakings_;
  std::vector<int64_t> pairDealt_, nextPairDealt_;
  bool sharesOfEachKindSuffice(std::size_t b, int64_t inBlock, int64_t room, bool wholesOpen);
  unsigned pieceKinds(std::size_t t, const LevelBlock& block, std::size_t firstOption) const;
  void boundaryKey(std::size_t b, std::size_t k, uint64_t* key) const;
  void innerKey(std::size_t k, std::size_t firstOption, uint64_t* key) const;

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
  // Dead states inside blocks: a key per class, kept while its node's
  // subtree runs.
  bool innerMemoOn_ = false;
  DeadStates innerDead_;
  std::vector<uint64_t> innerKeys_;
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
    int64_t pieces = 0;  // the fewest pieces that bring it to its minimum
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
  // The whole request's joint deal walks apart: its long walks would
  // otherwise crowd the counts kept for the walks at nodes out of the table
  // they share, so that how fast those go would hang on when the proof ran.
  JointPieces wholePieces_;
  std::vector<JointPieces::Teacher> dealers_;
  bool jointOn_ = false;
  // The walks of one kind (level by level, pooled) at a place run in both
  // orders of the teachers: how many, the long walks since the first ones,
  // and the steps of each order.
  struct OrderTrials {
    int64_t tried = 0, walks = 0;
    int64_t steps[2] = {0, 0};
  };
  struct Tally {
    int64_t tried = 0, cut = 0, skipped = 0, gaveUp = 0;
    int64_t pooledCut = 0;  // cuts by the pooled walk alone
    OrderTrials orders[2];
    // Tried enough and cutting less than one time in `rarity`, the test
    // runs only one time in 64: true when it rests this time.
    bool rests(int64_t rarity, bool triedEnough) {
      return triedEnough && rarity * cut < tried && ++skipped % 64 != 0;
    }
  };
  // Per block: the tests at its boundaries; per class: those inside a block
  // near its start (a class's figures are its own, as the deal ends more
  // often deeper in); `gaveUp`: walks that passed their budget.
  std::vector<Tally> jointTally_, jointInsideTally_;
  // Per block: the level takes tests at its boundaries, and those inside it.
  std::vector<Tally> takesTally_, takesInsideTally_;
  std::vector<Tally> supplyTally_;  // per class: the tests of piecesSuffice at its nodes
  // [k * n + t]: whether teacher t's part of a split child's reach test
  // failed with the second share, at the node of class k on the walk's path.
  std::vector<char> secondFails_;
  // The work of the search so far, in joint deal steps: its nodes, each
  // worth kStepsPerNode steps, the steps of its joint deal walks, and its
  // level takes tests and the walks' setting up (testWork_).
  int64_t subtreeWork() const { return kStepsPerNode * s_.backtrackCalls + stats_.jointSteps + testWork_; }
  int64_t testWork_ = 0;
  // Per class: the joint deal's walks asked at its nodes inside a block on
  // what they save (jointDealAtDepthFits), pooled and level by level: their
  // asks, cuts, steps and order trials, and on the probes, the work of the
  // probed subtrees where that walk found no deal.
  struct DepthWalks {
    Tally tally;
    int64_t steps = 0;
    int64_t saved = 0;
    int64_t probes = 0;  // probes whose subtree this walk could have cut
    // What one ask costs: its average steps (kDepthFirstSteps before any)
    // and the setting up.
    int64_t askCost() const {
      return (tally.tried > 0 ? steps / tally.tried : kDepthFirstSteps) + kWalkSetUpSteps;
    }
  };
  struct DepthTally {
    DepthWalks pooled, levels;
    int64_t nodes = 0;                  // nodes that came to the walks
    int64_t probes = 0, probeWork = 0;  // probes finished, and their subtrees' work
    // Halves every figure measured on probes, so that the latest weigh most.
    void age();
  };
  std::vector<DepthTally> jointDepthTally_;
  // Per class: the probe open at its node on the walk's path, if any: both
  // walks ran there, neither cut, and the subtree is measured from
  // `workAfter` on.
  struct DepthProbe {
    bool on = false, walked = false, pooledCut = false, levelsCut = false, levelsAsked = false;
    int64_t workAfter = 0;
    int64_t sample = 1;  // one child in `sample` walked (dead subtrees only)
  };
  std::vector<DepthProbe> depthProbes_;
  int64_t measuredWalkSteps_ = 0;  // steps of the walks at measured nodes
  // `children`: those that passed their reach test, one in the probe's
  // `sample` of them walked.
  void closeDepthProbe(std::size_t k, int64_t children);

  bool jointDealAtDepthFits(std::size_t k, std::size_t b, std::size_t firstOption);

  void describeDealers(std::size_t k, std::size_t b, std::size_t firstOption, int64_t& inBlock,
                       int64_t& splitsLeft);
  bool jointDealFits(std::size_t k, std::size_t b, std::size_t firstOption);
  bool dealInFasterOrder(Tally& tally, std::size_t b, int64_t inBlock, int64_t splitsLeft, int64_t budget,
                         bool pooled, int64_t& steps, bool& gaveUp);
  template <typename Part>
  void describeTeacher(std::size_t t, std::size_t b, int64_t inBlock, std::size_t firstOption,
                       Part& part) const;
  bool levelTakesFit(std::size_t k, std::size_t b, std::size_t firstOption);

  CountOracle oracle_;
  std::chrono::nanoseconds searchStart_{0};  // on the thread's CPU clock
  std::chrono::nanoseconds wholeProofAt_{0};  // the joint deal's next ask, on the same clock
  std::chrono::nanoseconds wholeCountUsed_{0};  // spent by the counting model's asks of the root
  int64_t nextClockReading_ = 0;             // the search's work (subtreeWork) at the next reading
  bool wholeProofOn_ = false;
  bool wholeJointOn_ = false;  // cleared once the joint deal finds a deal: it can prove nothing
  bool wholeCountOn_ = false;  // cleared once the counting model finds an allocation
  uint64_t wholeCountAsk_ = 0;  // the oracle's number of the last ask, when it ran out of time
  int64_t wholeJointStepsPerMs_ = kJointStepsPerMs;  // as measured on the last ask that gave up
  bool provenEmpty_ = false;  // no acceptable allocation anywhere: the walk unwinds
  bool wholeRequestEmpty();
  bool wholeDealFails(std::chrono::nanoseconds budget);
  bool wholeCountFails(std::chrono::nanoseconds budget);

  // The counting model asked about the subtrees below level boundaries
  // (count_proofs.cpp). `open_[k]`: the node of class k on the walk's path,
  // while its subtree runs.
  struct OpenNode {
    bool open = false;
    std::size_t k = 0;                    // the boundary's class
    std::chrono::nanoseconds entered{0};  // on the thread's CPU clock
    std::chrono::nanoseconds nextAsk{0};
    int64_t acceptable = 0;  // acceptable_ on entry: an ask needs it unchanged
    uint64_t lastAsk = 0;    // the oracle's number of its last ask, which ran out of time
    std::size_t walk = 0;    // the oracle's walk that ask used
    std::chrono::nanoseconds spent{0};  // by its asks so far
  };
  // Per block: the CPU time of its boundaries' subtrees that held no
  // acceptable allocation, and how many.
  struct DeadTime {
    std::chrono::nanoseconds total{0};
    int64_t count = 0;
  };
  std::vector<OpenNode> open_;
  std::vector<DeadTime> deadTime_;
  std::chrono::nanoseconds clock_{0};       // the last reading of the thread's CPU clock
  std::chrono::nanoseconds wasted_{0};      // asks that proved nothing
  int64_t nextSubtreeReading_ = 0;          // node count of the next reading
  std::size_t unwindTo_ = static_cast<std::size_t>(-1);  // a boundary proven dead: the walk returns to it
  CountingAsks asks_ = CountingAsks::kTimed;  // other than kTimed in tests only: see fastSearch
  bool asksAtEveryNode() const {
    return asks_ == CountingAsks::kEveryNode || asks_ == CountingAsks::kEveryNodeInSlices;
  }
  std::vector<Poids> heldLoads_;            // scratch: the state at an open boundary
  std::vector<int64_t> heldLevels_, heldCounts_;
  bool subtreeEmptyOnEntry(std::size_t k, std::size_t b);
  void openNode(std::size_t k, std::size_t b);
  void closeNode(std::size_t k, std::size_t b, bool dead);
  void askAboutOpenSubtrees(std::size_t k);
  CountOracle::Answer askAbout(std::size_t kb, std::size_t k, std::size_t b, std::chrono::nanoseconds budget,
                               bool resume = false, std::size_t walk = 1);
};

}  // namespace velmora::fast_walk
