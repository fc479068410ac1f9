#include "exist_walk.hpp"

#include <algorithm>
#include <functional>

#include "count_walk.hpp"
#include "thread_clock.hpp"

namespace velmora::fast_walk {

namespace {
// Choices of one teacher (huge windows over many classes) counted at most,
// when its choices are not kept (see mostKept_).
constexpr std::size_t kMostCounted = std::size_t{1} << 23;
// Failed states remembered before the walk gives up, for memory.
constexpr std::size_t kMostFailed = std::size_t{1} << 16;
constexpr int kCheckEvery = 1024;
constexpr int64_t kMostPieces = 63;  // six bits a count in the key
constexpr int64_t kMostSlack = 255;  // eight bits

Poids positivePart(Poids v) { return v > 0 ? v : 0; }
}  // namespace

bool ExistWalk::outOfTime() {
  if (cut_) return true;
  if (--countdown_ > 0) return false;
  countdown_ = checkEvery_;
  if (stop_ != nullptr && stop_->load(std::memory_order_relaxed)) cut_ = true;
  full_ = failed_.size() > kMostFailed;
  if (threadCpuTime() >= deadline_ || full_) cut_ = true;
  return cut_;
}

ExistWalk::Answer ExistWalk::exists(const best::CountModel& model,
                                    std::chrono::nanoseconds budget,
                                    const std::atomic<bool>* stop, bool resume,
                                    const FirstLevel* first) {
  // The walk is asked rarely: its tables go back to the heap on every way
  // out, unless it ran out of time: a later ask may then resume with its
  // failed states and its teachers' choices (listing them again cost a tenth
  // of a 0.3 s proof at each of its asks).
  struct Release {
    ExistWalk& walk;
    ~Release() {
      walk.choices_ = {};
      if (!walk.mayResume()) {
        walk.all_ = {};
        walk.listed_ = false;
        walk.failed_ = {};
        walk.splitVectorsDone_ = 0;
      }
    }
  } release{*this};
  if (!resume) {
    all_ = {};
    listed_ = false;
    failed_ = {};
    splitVectorsDone_ = 0;
  }
  model_ = &model;
  first_ = first;
  levels_ = model.levels.size();
  deadline_ = threadCpuTime() + budget;
  stop_ = stop;
  // Budgets under a millisecond (only tests ask with so little) are read at
  // every step, so that such an ask stops within a step of its time.
  checkEvery_ = budget < std::chrono::milliseconds(1) ? 1 : kCheckEvery;
  countdown_ = checkEvery_;
  cut_ = false;
  full_ = false;
  const std::size_t n = model.teachers.size();
  if (n == 0 || n > 255 || levels_ > kLevels) return Answer::kUnknown;
  if (!listed_) {
    const Answer early = listAll(model);
    if (early != Answer::kSome) return early;
  }

  std::vector<std::vector<int64_t>> vectors;
  best::forEachSplitVector(model, best::Range{}, [&](const std::vector<int64_t>& splits) {
    vectors.push_back(splits);
    return true;
  });
  // Most splits of the first levels first: a request that has allocations
  // mostly needs its splits, and a proof walks every vector in any order.
  // On "climb school 1081" the first vector with an allocation came 108th
  // of 126 in the opposite order, 8th in this one.
  std::reverse(vectors.begin(), vectors.end());
  const std::size_t resumeAt = splitVectorsDone_;
  for (std::size_t index = resumeAt; index < vectors.size(); ++index) {
    const std::vector<int64_t>& splits = vectors[index];
    if (splitVector(splits, resume && index == resumeAt)) return Answer::kSome;
    if (cut_) return Answer::kUnknown;
    splitVectorsDone_ = index + 1;  // proven without an allocation: a resumed ask starts after it
  }
  return Answer::kNone;
}

// Lists every teacher's choices and the walk's order and bounds, kept while
// an ask that ran out of time may resume. kSome: listed, the walk may start;
// otherwise the answer of the ask.
ExistWalk::Answer ExistWalk::listAll(const best::CountModel& model) {
  const std::size_t n = model.teachers.size();
  for (const best::CountTeacher& teacher : model.teachers) {
    if (teacher.neverSatisfied) return Answer::kNone;
  }

  // The most pieces of each kind any split vector leaves: the wholes with no
  // split, the shares with as many as allowed.
  const int64_t mostSplits = std::max<int64_t>(model.maxShared, 0);
  int64_t most[kLevels][kKinds] = {};
  for (std::size_t b = 0; b < levels_; ++b) {
    const best::CountLevel& level = model.levels[b];
    int64_t none[kKinds], all[kKinds];
    level.kindTotals(0, none);
    level.kindTotals(std::min(mostSplits, level.classes), all);
    for (int k = 0; k < kKinds; ++k) {
      most[b][k] = std::max(none[k], all[k]);
      if (most[b][k] > kMostPieces) return Answer::kUnknown;
    }
    if (2 * std::min(mostSplits, level.classes) > kMostSlack) return Answer::kUnknown;
  }

  leftOneUnlisted_ = false;
  all_.assign(n, {});
  choiceCount_.assign(n, 0);
  unlisted_ = n;
  std::fill(std::begin(lastSetMost_), std::end(lastSetMost_), Poids{0});
  for (std::size_t t = 0; t < n; ++t) {
    if (!listChoices(t, most)) return Answer::kUnknown;
    if (choiceCount_[t] == 0) return Answer::kNone;
  }
  // The teacher with the most choices comes last and takes what is left; the
  // others go fewest choices first, so that few states open the walk. A
  // teacher beyond kMostChoices has more than any listed one.
  std::vector<std::size_t> byChoices(n);
  for (std::size_t t = 0; t < n; ++t) byChoices[t] = t;
  std::stable_sort(byChoices.begin(), byChoices.end(),
                   [&](std::size_t x, std::size_t y) { return choiceCount_[x] < choiceCount_[y]; });
  last_ = byChoices.back();
  scarceLevelFirst(byChoices);
  // The last teacher's choices are not walked: all of them bound what it can
  // take, whatever the splits (for a teacher left unlisted, raised while its
  // choices were counted).
  if (unlisted_ == n) {
    for (const Choice& choice : all_[last_]) raiseSetMost(choice, lastSetMost_);
  }
  // Lightest first, once: each split vector keeps the choices that fit it
  // in that order.
  for (std::vector<Choice>& choices : all_) {
    std::stable_sort(choices.begin(), choices.end(),
                     [](const Choice& x, const Choice& y) { return x.load < y.load; });
  }
  order_.assign(byChoices.begin(), byChoices.end() - 1);
  leastFrom_.assign(n + 1, 0);
  mostFrom_.assign(n + 1, 0);
  for (std::size_t p = n; p-- > 0;) {
    const best::CountTeacher& teacher = model.teachers[p < order_.size() ? order_[p] : last_];
    leastFrom_[p] = leastFrom_[p + 1] + positivePart(teacher.minLoad);
    mostFrom_[p] = mostFrom_[p + 1] + positivePart(teacher.maxLoad);
  }
  listed_ = true;
  leftOneUnlisted_ = unlisted_ != n;
  return Answer::kSome;
}

// Teachers open to the level the fewest teachers are open to go first
// (fewest choices first among them): once they are placed, the level sets
// bound what is left of that level by the few later teachers that may take
// it, and the states that leave too much of it end early instead of a
// teacher or two later. Measured on "climb school 1031" (classes of 3e open
// to three teachers of seven): the proof of the whole request 1.9 -> 0.8 s.
// Where every teacher is open to every level, the order stays by choices.
void ExistWalk::scarceLevelFirst(std::vector<std::size_t>& byChoices) const {
  const std::size_t n = byChoices.size();
  std::size_t open[kLevels] = {};
  auto isOpen = [&](std::size_t t, std::size_t b) {
    return !model_->teachers[t].avoided[b] && mostPieces(t, b) > 0;
  };
  for (std::size_t t = 0; t < n; ++t) {
    for (std::size_t b = 0; b < levels_; ++b) open[b] += isOpen(t, b) ? 1 : 0;
  }
  const std::size_t scarce = static_cast<std::size_t>(std::min_element(open, open + levels_) - open);
  std::stable_partition(byChoices.begin(), byChoices.end() - 1,
                        [&](std::size_t t) { return isOpen(t, scarce); });
}

bool ExistWalk::splitVector(const std::vector<int64_t>& splits, bool keepFailed) {
  splits_ = splits;
  State start;
  for (std::size_t b = 0; b < levels_; ++b) model_->levels[b].kindTotals(splits[b], start.left[b]);
  choices_.assign(model_->teachers.size(), {});
  int64_t count[kLevels][kKinds];
  for (std::size_t t : order_) {
    for (const Choice& choice : all_[t]) {
      choice.widen(count);
      bool fits = true;
      for (std::size_t b = 0; b < levels_ && fits; ++b) {
        for (int k = 0; k < kKinds; ++k) fits = fits && count[b][k] <= start.left[b][k];
        fits = fits && model_->levels[b].sharePieces(count[b]) <= splits[b];
      }
      if (fits) choices_[t].push_back(&choice);
    }
    if (choices_[t].empty()) return false;
  }
  if (!keepFailed) failed_.clear();
  boundLevelSets();
  return from(0, start);
}

bool ExistWalk::from(std::size_t position, const State& state) {
  if (outOfTime()) return false;
  if (position == order_.size()) return lastTakesAll(state);
  Poids levelWeight[kLevels] = {};
  Poids weightLeft = 0;
  for (std::size_t b = 0; b < levels_; ++b) {
    for (int k = 0; k < model_->levels[b].kinds; ++k) {
      levelWeight[b] += state.left[b][k] * model_->levels[b].kindWeight[k];
    }
    weightLeft += levelWeight[b];
  }
  if (weightLeft < leastFrom_[position] || weightLeft > mostFrom_[position]) return false;
  // The bounds cost less than a look-up in the failed states.
  if (!levelSetsFit(levelWeight, position)) return false;
  const Key here = key(position, state);
  if (failed_.count(here) != 0) return false;
  State next;
  int64_t count[kLevels][kKinds];
  // Only the loads that leave the teachers after it a weight they can take.
  const std::vector<const Choice*>& choices = choices_[order_[position]];
  const Poids lightest = weightLeft - mostFrom_[position + 1];
  const Poids heaviest = weightLeft - leastFrom_[position + 1];
  auto first = std::lower_bound(choices.begin(), choices.end(), lightest,
                                [](const Choice* c, Poids load) { return c->load < load; });
  for (auto it = first; it != choices.end() && (*it)->load <= heaviest; ++it) {
    const Choice* choice = *it;
    bool fits = true;
    for (std::size_t b = 0; b < levels_ && fits; ++b) {
      for (int k = 0; k < kKinds; ++k) fits = fits && choice->count[b][k] <= state.left[b][k];
    }
    if (!fits) continue;
    choice->widen(count);
    take(count, state, next);
    if (from(position + 1, next)) return true;
    if (cut_) return false;
  }
  failed_.insert(here);
  return false;
}

// The bounds per set of levels: a teacher's choices give, for each set, the
// most weight it can take there, and (its minimum less the most it can take
// elsewhere) the least it must take there. A state whose weight left in some
// set of levels is beyond what the teachers still to come can take, or short
// of what they must take, cannot finish: that sees the levels the teachers may
// or may not hold, which the total weight alone does not.
void ExistWalk::raiseSetMost(const Choice& choice, Poids most[kLevelSets]) const {
  Poids levelLoad[kLevels] = {};
  for (std::size_t b = 0; b < levels_; ++b) {
    for (int k = 0; k < kKinds; ++k) levelLoad[b] += choice.count[b][k] * model_->levels[b].kindWeight[k];
  }
  Poids load[kLevelSets];
  load[0] = 0;
  for (std::size_t b = 0; b < kLevels; ++b) {
    // The sets whose highest level is b: a set below it, plus b.
    const std::size_t bit = std::size_t{1} << b;
    for (std::size_t set = bit; set < 2 * bit; ++set) {
      load[set] = load[set - bit] + levelLoad[b];
      most[set] = std::max(most[set], load[set]);
    }
  }
}

void ExistWalk::boundLevelSets() {
  const std::size_t positions = order_.size() + 1;
  setMostFrom_.assign((positions + 1) * kLevelSets, 0);
  setLeastFrom_.assign((positions + 1) * kLevelSets, 0);
  const std::size_t all = (std::size_t{1} << levels_) - 1;
  for (std::size_t p = positions; p-- > 0;) {
    const std::size_t t = p < order_.size() ? order_[p] : last_;
    Poids most[kLevelSets] = {};
    if (p < order_.size()) {
      for (const Choice* choice : choices_[t]) raiseSetMost(*choice, most);
    } else {
      std::copy(std::begin(lastSetMost_), std::end(lastSetMost_), most);
    }
    const Poids minimum = positivePart(model_->teachers[t].minLoad);
    for (std::size_t set = 1; set < kLevelSets; ++set) {
      const std::size_t here = set & all;
      setMostFrom_[p * kLevelSets + set] = setMostFrom_[(p + 1) * kLevelSets + set] + most[here];
      setLeastFrom_[p * kLevelSets + set] =
          setLeastFrom_[(p + 1) * kLevelSets + set] + positivePart(minimum - most[all & ~here]);
    }
  }
}

bool ExistWalk::levelSetsFit(const Poids levelWeight[kLevels], std::size_t position) const {
  const Poids* most = &setMostFrom_[position * kLevelSets];
  const Poids* least = &setLeastFrom_[position * kLevelSets];
  // Each set's weight is that of the set without its lowest level, plus
  // that level's.
  Poids weight[kLevelSets];
  weight[0] = 0;
  for (std::size_t set = 1; set < (std::size_t{1} << levels_); ++set) {
    weight[set] = weight[set & (set - 1)] + levelWeight[__builtin_ctzll(set)];
    if (weight[set] > most[set] || weight[set] < least[set]) return false;
  }
  return true;
}

bool ExistWalk::lastTakesAll(const State& state) const {
  Poids load = 0;
  if (!valid(last_, state.left, splits_.data(), load)) return false;
  State end;
  take(state.left, state, end);
  return pairingHolds(end);
}

bool ExistWalk::pairingHolds(const State& state) const {
  // The weight-1 and weight-0 levels: enough pieces stand at the ends of the
  // split classes (the counting walk's rule).
  for (std::size_t b = 0; b < levels_; ++b) {
    const int64_t k = splits_[b];
    const best::PieceForm form = model_->levels[b].form;
    if (form == best::PieceForm::kOneZero && state.slack[b] < k) return false;
    if (form == best::PieceForm::kZero && state.slack[b] < 2 * k) return false;
  }
  return true;
}

void ExistWalk::take(const int64_t count[kLevels][kKinds], const State& from, State& to) const {
  to = from;
  for (std::size_t b = 0; b < levels_; ++b) {
    for (int k = 0; k < kKinds; ++k) to.left[b][k] -= count[b][k];
    const int64_t k = splits_[b];
    const best::PieceForm form = model_->levels[b].form;
    if (form == best::PieceForm::kOneZero) {
      to.slack[b] = std::min(k, to.slack[b] + std::min(count[b][0], k - count[b][1]));
    } else if (form == best::PieceForm::kZero) {
      to.slack[b] = std::min(2 * k, to.slack[b] + std::min(count[b][0], k));
    }
  }
}

// Whether teacher t may hold exactly these pieces: its per-level limit, the
// splits of each level, its avoided and required levels, its number of levels
// and its load window (a teacher holding nothing is never over its maximum).
bool ExistWalk::valid(std::size_t t, const int64_t count[kLevels][kKinds], const int64_t* splits,
                      Poids& load) const {
  const best::CountTeacher& teacher = model_->teachers[t];
  load = 0;
  int64_t levelsHeld = 0, pieces = 0;
  for (std::size_t b = 0; b < levels_; ++b) {
    const best::CountLevel& level = model_->levels[b];
    int64_t here = 0;
    for (int k = 0; k < level.kinds; ++k) {
      here += count[b][k];
      load += count[b][k] * level.kindWeight[k];
    }
    if (here > mostPieces(t, b) || level.sharePieces(count[b]) > splits[b]) return false;
    if (count[b][0] > 0 && !wholesOpen(t, b)) return false;
    if (here > 0 && teacher.avoided[b]) return false;
    if (here == 0 && teacher.required[b]) return false;
    levelsHeld += here > 0 && countsAsLevel(t, b) ? 1 : 0;
    pieces += here;
  }
  if (levelsHeld > teacher.maxLevels) return false;
  if (pieces > 0 && load > teacher.maxLoad) return false;
  return load >= teacher.minLoad;
}

bool ExistWalk::listChoices(std::size_t t, const int64_t most[kLevels][kKinds]) {
  const best::CountTeacher& teacher = model_->teachers[t];
  const int64_t splitsMost = std::max<int64_t>(model_->maxShared, 0);
  std::vector<Choice>& out = all_[t];
  Choice spare;
  struct {
    int64_t count[kLevels][kKinds] = {};
    Poids load = 0;
  } choice;
  int64_t levelsHeld = 0;
  bool heldAny = false;
  // The most weight the teacher could still take from level b on.
  Poids mostFrom[kLevels + 1] = {};
  for (std::size_t b = levels_; b-- > 0;) {
    Poids here = 0;
    if (!teacher.avoided[b]) {
      for (int k = 0; k < model_->levels[b].kinds; ++k) here += most[b][k] * model_->levels[b].kindWeight[k];
    }
    mostFrom[b] = mostFrom[b + 1] + here;
  }
  bool going = true;
  std::size_t& counted = choiceCount_[t];
  std::function<void(std::size_t, int)> extend = [&](std::size_t b, int kind) {
    if (!going) return;
    if (b == levels_) {
      if (choice.load < teacher.minLoad) return;
      if (outOfTime()) {
        going = false;
        return;
      }
      ++counted;
      // One teacher may have more choices than are worth keeping: it will
      // take what the others leave, and only the most it can take of each
      // set of levels is kept of its choices. A second one gives up.
      if (counted > mostKept_ && unlisted_ != t) {
        if (unlisted_ != all_.size()) {
          going = false;
          return;
        }
        unlisted_ = t;
        for (const Choice& kept : out) raiseSetMost(kept, lastSetMost_);
        out = {};
      }
      if (unlisted_ == t && counted > kMostCounted) {
        going = false;
        return;
      }
      Choice& kept = unlisted_ == t ? spare : out.emplace_back();
      kept.load = choice.load;
      for (std::size_t l = 0; l < kLevels; ++l) {
        for (int k = 0; k < kKinds; ++k) kept.count[l][k] = static_cast<int8_t>(choice.count[l][k]);
      }
      if (unlisted_ == t) raiseSetMost(kept, lastSetMost_);
      return;
    }
    const best::CountLevel& level = model_->levels[b];
    int64_t* count = choice.count[b];
    if (kind == level.kinds) {
      const int64_t pieces = count[0] + count[1] + count[2];
      if (level.sharePieces(count) > std::min(splitsMost, level.classes)) return;
      if (teacher.required[b] && pieces == 0) return;
      const int64_t another = pieces > 0 && countsAsLevel(t, b) ? 1 : 0;
      if (another > 0 && levelsHeld >= teacher.maxLevels) return;
      levelsHeld += another;
      const bool wasHeld = heldAny;
      heldAny = heldAny || pieces > 0;
      if (!(heldAny && choice.load > teacher.maxLoad) && choice.load + mostFrom[b + 1] >= teacher.minLoad) {
        extend(b + 1, 0);
      }
      heldAny = wasHeld;
      levelsHeld -= another;
      return;
    }
    const Poids weight = level.kindWeight[kind];
    const int64_t top = teacher.avoided[b] || (kind == 0 && !wholesOpen(t, b)) ? 0 : most[b][kind];
    const int64_t piecesMost = mostPieces(t, b);
    const Poids before = choice.load;
    for (int64_t c = 0; c <= top && going; ++c) {
      count[kind] = c;
      choice.load = before + c * weight;
      // Loads only grow: past the maximum nothing more fits.
      if (choice.load > teacher.maxLoad && (heldAny || count[0] + count[1] + count[2] > 0)) break;
      if (count[0] + count[1] + count[2] > piecesMost) break;
      extend(b, kind + 1);
    }
    count[kind] = 0;
    choice.load = before;
  };
  extend(0, 0);
  return going;
}

int64_t ExistWalk::mostPieces(std::size_t t, std::size_t b) const {
  const int64_t most = model_->teachers[t].maxPerLevel;
  return first_ != nullptr && b == 0 ? std::min(most, first_->mostPieces[t]) : most;
}

// Kind 0 is the whole class only where shares weigh otherwise.
bool ExistWalk::wholesOpen(std::size_t t, std::size_t b) const {
  if (first_ == nullptr || b != 0 || first_->noWholes[t] == 0) return true;
  const best::PieceForm form = model_->levels[0].form;
  return form != best::PieceForm::kWholeSmallLarge && form != best::PieceForm::kWholeHalf;
}

ExistWalk::Key ExistWalk::key(std::size_t position, const State& state) const {
  Key out;
  out.a = position;
  unsigned slot = 0;
  for (std::size_t b = 0; b < kLevels; ++b) {
    for (int k = 0; k < kKinds; ++k, ++slot) {
      const uint64_t v = static_cast<uint64_t>(state.left[b][k]);
      if (slot < 9) {
        out.a |= v << (8 + 6 * slot);
      } else {
        out.b |= v << (6 * (slot - 9));
      }
    }
    out.b |= static_cast<uint64_t>(state.slack[b]) << (18 + 8 * b);
  }
  return out;
}

}  // namespace velmora::fast_walk
