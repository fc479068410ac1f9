// Counting allocations without listing them. For one split vector (split
// classes per level), a walk over the teachers in request order: each
// teacher takes a feasible number of pieces of each kind at each level out of
// what the earlier teachers left, and the number of ways to finish from a
// state (pieces left, pairing slack, the criteria so far) is remembered, so
// states that repeat are counted once. The same walk lists the allocations of
// a state, entering only states whose count is above zero.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <vector>

#include "count_model.hpp"
#include "criteria.hpp"
#include "state_table.hpp"

namespace velmora::best {

// Allowed values of one criterion, both ends included.
struct Range {
  int64_t lo = std::numeric_limits<int64_t>::min();
  int64_t hi = std::numeric_limits<int64_t>::max();
  bool bounded() const {
    return lo != std::numeric_limits<int64_t>::min() || hi != std::numeric_limits<int64_t>::max();
  }
  bool holds(int64_t v) const { return lo <= v && v <= hi; }
};
// The allocations counted: those whose criteria lie in every range.
using Query = std::array<Range, kCriteria>;

// Counts beyond this are not told apart: the total is then a lower bound.
constexpr uint64_t kCountCeiling = uint64_t{1} << 62;
// What one walk's memo of counts may hold by default: states of about 40
// bytes, some 400,000 of them, more than the walks of a school need.
constexpr std::size_t kMemoBudget = std::size_t{16} << 20;
inline uint64_t addCounts(uint64_t a, uint64_t b) {
  return a >= kCountCeiling - b ? kCountCeiling : a + b;
}

// The time bound and the client's departure, read every few thousand steps.
// The bound is read on the wall clock, or on a clock the caller gives (the
// benchmark reads CPU time, so that a loaded machine does not cut answers).
class Watch {
 public:
  using Clock = std::chrono::nanoseconds (*)();
  Watch(const std::atomic<bool>* stop, std::chrono::steady_clock::time_point deadline)
      : stop_(stop), deadline_(deadline) {}
  Watch(const std::atomic<bool>* stop, std::chrono::nanoseconds bound, Clock clock)
      : stop_(stop), clock_(clock) {
    if (clock_ == nullptr) {
      deadline_ = std::chrono::steady_clock::now() + bound;
    } else {
      clockDeadline_ = clock_() + bound;
    }
  }
  bool cut() {
    if (cut_) return true;
    if (--countdown_ > 0) return false;
    countdown_ = kEvery;
    if (stop_ != nullptr && stop_->load(std::memory_order_relaxed)) clientGone_ = cut_ = true;
    if (clock_ != nullptr ? clock_() >= clockDeadline_ : std::chrono::steady_clock::now() >= deadline_) cut_ = true;
    if (!cut_ && budgeted_ && now() >= budgetEnd_) cut_ = outOfBudget_ = true;
    if (!cut_ && firmlyBudgeted_ && now() >= firmEnd_) cut_ = outOfBudget_ = outOfFirmBudget_ = true;
    return cut_;
  }
  // Cuts the work once `budget` more has passed, as limitTime does, but
  // limitTime never lifts it: a budget for a whole way of working, within
  // which parts may have budgets of their own.
  void limitTimeFirmly(std::chrono::nanoseconds budget) {
    firmlyBudgeted_ = true;
    firmEnd_ = now() + budget;
  }
  bool outOfFirmBudget() const { return outOfFirmBudget_; }
  // Cuts the work, as the time bound would, once `budget` more has passed
  // on the watch's clock; zero lifts it.
  void limitTime(std::chrono::nanoseconds budget) {
    budgeted_ = budget.count() > 0;
    budgetEnd_ = now() + budget;
  }
  // Whether that budget, and nothing else, cut the work.
  bool outOfBudget() const { return outOfBudget_; }
  bool wasCut() const { return cut_; }
  // Ends the work as the time bound would: it is beyond what memory allows.
  void giveUp() { cut_ = true; }
  bool clientGone() const { return clientGone_; }

 private:
  static constexpr int kEvery = 2048;
  std::chrono::nanoseconds now() const {
    return clock_ != nullptr ? clock_() : std::chrono::steady_clock::now().time_since_epoch();
  }
  const std::atomic<bool>* stop_;
  std::chrono::steady_clock::time_point deadline_{};
  Clock clock_ = nullptr;
  std::chrono::nanoseconds clockDeadline_{};
  int countdown_ = kEvery;
  bool budgeted_ = false;
  std::chrono::nanoseconds budgetEnd_{};
  bool outOfBudget_ = false;
  bool firmlyBudgeted_ = false;
  std::chrono::nanoseconds firmEnd_{};
  bool outOfFirmBudget_ = false;
  bool cut_ = false;
  bool clientGone_ = false;
};

class CountWalk {
 public:
  CountWalk(const CountModel& model, const std::vector<int64_t>& splits, const Query& query,
            Watch& watch);

  // Allocations with this split vector whose criteria lie in the query,
  // saturated at kCountCeiling (or the cap below). After a cut, a lower bound.
  uint64_t count();
  // Counts stop at `cap`: a count of `cap` means that many or more, and the
  // walk leaves a state as soon as it has found that many below it, so that
  // telling whether some (or more than a few) allocations exist costs little
  // however many there are. Set before the walk counts anything.
  void limitCount(uint64_t cap) { cap_ = std::max<uint64_t>(cap, 1); }
  // What the memo of counts and spreads may hold, in bytes; beyond it, the
  // largest table forgets its states, which are counted again when met (the
  // counts stay exact, the walk gets slower).
  void limitMemo(std::size_t bytes) { memoBudget_ = bytes; }
  // How the walk's allocations spread over the values of one criterion that
  // the query leaves free: entry v counts those whose value is v. One walk
  // instead of one count per value: each state remembers how the
  // allocations from it on spread over what the later teachers add (a sum
  // for preparations and profs_hsa, a largest overtime for hsa_max, a
  // smallest overtime for ecart_hsa, which needs hsa_max fixed so that the
  // spread is the fixed largest minus it). `values` bounds the criterion's
  // values over all allocations, exclusive.
  std::vector<uint64_t> countByValue(Criterion criterion, std::size_t values);
  // Calls `visit` on each of them; stops early when `visit` returns false or
  // the watch cuts. Returns false when it stopped early.
  bool list(const std::function<bool(const CountedAllocation&)>& visit);

  // The walk's allocations by all they decide of the criteria at once, in
  // one walk: a Profile packs the preparations, the teachers in overtime,
  // the largest and the smallest overtime (kNoOvertime with no teacher
  // shown) 16 bits each. Each state remembers how the allocations from it on
  // spread over what the later teachers add, so that the criteria fixed so
  // far never enter the state. Meant for a walk whose query bounds nothing
  // but the split classes; profileFits tells whether a model's values fit.
  struct ProfileCount {
    uint64_t profile;
    uint64_t count;
  };
  static constexpr uint64_t kNoOvertime = 0xffff;
  static uint64_t packProfile(int64_t preparations, int64_t profs, int64_t high, int64_t low) {
    return static_cast<uint64_t>(preparations) | static_cast<uint64_t>(profs) << 16 |
           static_cast<uint64_t>(high) << 32 | static_cast<uint64_t>(low) << 48;
  }
  // Sorted by profile, counts saturated at kCountCeiling. A walk whose
  // profiles outgrow their memory gives up as on a time bound, and says so.
  std::vector<ProfileCount> countByProfile();
  bool outgrew() const { return outgrew_; }
  // What the profile walk may hold at once: its profiles, memo and scratch
  // together, counted before each allocation; beyond it, it gives up.
  void limitProfileMemory(std::size_t bytes) { profileBudget_ = bytes; }
  // Calls `visit` on each allocation with this profile, as list does.
  bool listProfile(uint64_t profile, const std::function<bool(const CountedAllocation&)>& visit);

 private:
  // The walk's state between two teachers, packed as the memo's key: pieces
  // left per level and kind, pairing slack of the weight-0 and weight-1
  // levels, then the criteria tracked so far.
  struct State {
    std::vector<int64_t> left;   // [block * kMaxKinds + kind]
    std::vector<int64_t> slack;  // per block; only kOneZero and kZero levels use it
    int64_t preparations = 0;
    int64_t profs = 0;
    Poids weightLeft = 0;       // what the pieces left weigh: follows from `left`, not in the key
    int64_t lowOvertime = -1;   // smallest overtime so far (−1: none yet), when tracked
    int64_t highOvertime = -1;  // largest overtime so far, when tracked
    bool reachedHsa = false;    // some overtime ≥ the hsa_max range's lower end
  };
  // One teacher's choice: a take per level, with what it does to the state.
  struct Choice {
    std::vector<Take> takes;
    Poids load = 0;
    int64_t levelsHeld = 0;
  };

  // `teacher` below is a position in order_, except in choicesFor, which
  // takes the teacher's index.
  State startState() const;
  uint64_t countFrom(std::size_t teacher, const State& state);
  // Counts by what the teachers from `teacher` on add to the spread
  // criterion; the last entry stands for "nothing added" where that is not
  // a value (a smallest overtime over no teacher).
  struct Spread {
    std::size_t offset = 0;        // counts[i] is the count of entry offset + i
    std::vector<uint64_t> counts;  // trimmed of zeros at both ends
  };
  const Spread& spreadFrom(std::size_t teacher, const State& state);
  bool listFrom(std::size_t teacher, const State& state,
                const std::function<bool(const CountedAllocation&)>& visit);
  // The profiles of what the teachers from `teacher` on add, sorted, in
  // one of profileChunks_ (the memo holds an index into profileRanges_).
  struct ProfileRange {
    const ProfileCount* first = nullptr;
    std::size_t size = 0;
  };
  ProfileRange profilesFrom(std::size_t teacher, const State& state);
  uint64_t addTeacher(std::size_t teacher, const Choice& choice, uint64_t rest) const;
  bool listProfileFrom(std::size_t teacher, const State& state, uint64_t prefix, uint64_t target,
                       const std::function<bool(const CountedAllocation&)>& visit);
  bool finished(const State& state) const;
  // Packs the state into keyWords_ words: pieces left and slack 16 bits
  // each, then the criteria tracked, whole.
  void packKey(const State& state, uint64_t* key) const;
  // `last`: the teacher takes all that is left.
  void choicesFor(std::size_t teacher, const State& state, std::vector<Choice>& out, bool last);
  // The one choice of a teacher who takes all that is left, into `out`;
  // false when that breaks one of the teacher's limits.
  bool takeAllLeft(std::size_t teacher, const State& state, Choice& out) const;
  // Calls `visit` with each choice of the teacher at `position` that fits
  // in what the state has left, until it returns false.
  template <typename Visit>
  void forEachChoice(std::size_t position, const State& state, Visit&& visit);
  bool apply(std::size_t teacher, const Choice& choice, const State& from, State& to) const;
  bool worthEntering(std::size_t teacher, const State& state) const;
  // Whether the weight left fits the loads that the query's bounds on
  // overtime allow the teachers from `teacher` on.
  bool fitsOvertimeBounds(std::size_t teacher, const State& state) const;
  // The fewest levels the shown teachers from `teacher` on can hold between
  // them and still take every piece left.
  int64_t fewestHolders(std::size_t teacher, const State& state) const;
  // The fewest levels the shown teachers from `teacher` on hold, each taking
  // one of its choices out of the pieces left (past any bound when one has
  // none).
  int64_t fewestLevelsHeld(std::size_t teacher, const State& state) const;

  const CountModel& model_;
  const std::vector<int64_t>& splits_;
  const Query& query_;
  Watch& watch_;
  bool trackPreparations_, trackProfs_, trackBothOvertimes_, trackHsa_;
  std::vector<std::vector<Choice>> choices_;  // per teacher: its choices out of all the pieces
  // Per teacher: its choices' pieces per level and kind, flat and side by
  // side, so that telling which fit in a state reads one array.
  std::vector<std::vector<int64_t>> choicePieces_;
  std::vector<std::vector<std::size_t>> fewestLevelsFirst_;  // per teacher: its choices by levels held
  // Per position and weight left (when the query bounds them): the fewest
  // levels, and the fewest teachers in overtime, that the teachers from
  // there on add while taking exactly that weight; kNoWay when no choices
  // of theirs add up to it. Built only for weights up to kMostWeightByWeight.
  static constexpr int16_t kNoWay = 0x7fff;
  static constexpr Poids kMostWeightByWeight = 8192;
  std::vector<std::vector<int16_t>> fewestLevelsByWeight_, fewestOverByWeight_;
  std::size_t currentTeacher_ = 0;  // the teacher whose choices a table is being built from
  template <typename Cost>
  void buildFewestByWeight(std::vector<std::vector<int16_t>>& table, Cost cost);
  std::vector<Choice> lastChoices_;           // scratch: the last teacher's one choice
  std::vector<std::size_t> order_;                    // the teachers, in the order the walk takes them
  std::vector<Poids> mostLoadFrom_, leastLoadFrom_;  // per position: sums over it and the later ones
  std::vector<int64_t> fewestLevelsFrom_;            // per position: levels surely held from it on
  // Per position: the memo of counts, and of spreads (the value is the
  // spread's index in spreads_); a key scratch and a next state per position,
  // as the walk recurses.
  std::size_t keyWords_ = 0;
  std::vector<StateTable> memo_, spreadMemo_;
  uint64_t cap_ = kCountCeiling;
  // Sizes the memo's keys to the criteria the walk tracks.
  void setUpKeys();
  // Per position: states from which nothing ends within the preparations
  // left, keyed without them (see countFrom).
  std::vector<StateTable> deadMemo_;
  std::vector<std::vector<uint64_t>> deadKeys_;
  std::size_t preparationsWord_ = 0;  // where the key holds the preparations
  bool deadByBudget_ = false;
  std::size_t memoBudget_ = kMemoBudget;
  std::size_t memoBytes_ = 0;  // what memo_, spreadMemo_ and deadMemo_ hold
  // Stores a state's value in one of those tables, within the budget.
  void store(StateTable& table, const uint64_t* key, uint64_t value);
  std::vector<std::vector<uint64_t>> keys_;
  std::vector<State> nextStates_;
  std::vector<std::vector<uint64_t>> entryScratch_;
  Criterion spreadCriterion_ = Criterion::kPreparations;
  std::size_t spreadEntries_ = 0;
  std::deque<Spread> spreads_;  // a deque: a spread handed out stays where it is
  Spread noSpread_, finishedSpread_;
  std::vector<StateTable> profileMemo_;       // per position: index into profileRanges_
  std::vector<ProfileRange> profileRanges_;
  // Profiles in chunks that never move, allocated as the walk needs them.
  std::vector<std::vector<ProfileCount>> profileChunks_;
  std::size_t profileChunkBytes_ = 0;
  std::size_t profileBudget_ = std::size_t{32} << 20;
  std::size_t profileBytes() const;
  // Whether `extra` more bytes stay within the budget; if not, the walk
  // gives up as outgrown.
  bool roomForProfiles(std::size_t extra);
  ProfileCount noTeacher_{};
  bool outgrew_ = false;
  std::vector<std::vector<ProfileCount>> profileScratch_;  // per position
  mutable std::vector<Poids> levelLoads_;  // scratch of worthEntering
  CountedAllocation current_;
};

// The choices of one position are tried in every walk step: defined here so
// that each walk (counts, spreads, profiles, listing) inlines its visit.
template <typename Visit>
inline void CountWalk::forEachChoice(std::size_t position, const State& state, Visit&& visit) {
  const std::size_t teacher = order_[position];
  if (position + 1 == order_.size()) {
    // The last teacher takes what is left, if that is a choice of theirs.
    if (lastChoices_.empty()) lastChoices_.resize(1);
    if (takeAllLeft(teacher, state, lastChoices_[0])) visit(lastChoices_[0]);
    return;
  }
  const std::size_t lanes = model_.levels.size() * kMaxKinds;
  const int64_t* left = state.left.data();
  const int64_t* pieces = choicePieces_[teacher].data();
  const std::vector<Choice>& choices = choices_[teacher];
  for (std::size_t c = 0; c < choices.size(); ++c, pieces += lanes) {
    bool fits = true;
    for (std::size_t i = 0; i < lanes; ++i) fits &= pieces[i] <= left[i];
    if (fits && !visit(choices[c])) return;
  }
}

// Calls `visit` with every split vector whose total is within `partages` and
// maxShared, in lexicographic order, until it returns false.
void forEachSplitVector(const CountModel& model, const Range& partages,
                        const std::function<bool(const std::vector<int64_t>&)>& visit);

// The criteria of a counted allocation.
CriteriaValues criteriaOf(const CountModel& model, const CountedAllocation& allocation);

}  // namespace velmora::best
