#include "count_walk.hpp"

#include <algorithm>
#include <cstring>

namespace velmora::best {

namespace {
constexpr std::size_t kPrep = static_cast<std::size_t>(Criterion::kPreparations);
constexpr std::size_t kPart = static_cast<std::size_t>(Criterion::kPartages);
constexpr std::size_t kProfs = static_cast<std::size_t>(Criterion::kProfsHsa);
constexpr std::size_t kHsa = static_cast<std::size_t>(Criterion::kHsaMax);
constexpr std::size_t kEcart = static_cast<std::size_t>(Criterion::kEcartHsa);

Poids positivePart(Poids v) { return v > 0 ? v : 0; }
}  // namespace

CountWalk::CountWalk(const CountModel& model, const std::vector<int64_t>& splits,
                     const Query& query, Watch& watch)
    : model_(model), splits_(splits), query_(query), watch_(watch) {
  trackPreparations_ = query[kPrep].bounded();
  trackProfs_ = query[kProfs].bounded();
  trackBothOvertimes_ = query[kEcart].bounded();
  trackHsa_ = query[kHsa].bounded() && !trackBothOvertimes_;
  const std::size_t n = model.teachers.size();
  current_.splits = splits;
  current_.takes.assign(n * model.levels.size(), Take{});

  // Teachers with the fewest choices first: a teacher who has none ends the
  // walk at once, and few choices early keep the states few.
  order_.resize(n);
  for (std::size_t t = 0; t < n; ++t) order_[t] = t;
  // Every teacher's choices out of all the pieces, once: a state's choices
  // are those that fit in what it has left.
  const State start = startState();
  choices_.resize(n);
  for (std::size_t t = 0; t < n; ++t) {
    choicesFor(t, start, choices_[t], false);
    // A choice that alone breaks a bound of the query never counts.
    const CountTeacher& teacher = model.teachers[t];
    if (!teacher.shown) continue;
    auto breaks = [&](const Choice& choice) {
      const int64_t overtime = overtimeOf(choice.load, teacher.minLoad);
      return (trackPreparations_ && choice.levelsHeld > query[kPrep].hi) ||
             ((trackHsa_ || trackBothOvertimes_) && overtime > query[kHsa].hi);
    };
    choices_[t].erase(std::remove_if(choices_[t].begin(), choices_[t].end(), breaks), choices_[t].end());
  }
  std::stable_sort(order_.begin(), order_.end(), [&](std::size_t a, std::size_t b) {
    return choices_[a].size() < choices_[b].size();
  });
  choicePieces_.resize(n);
  fewestLevelsFirst_.resize(n);
  for (std::size_t t = 0; t < n; ++t) {
    std::vector<std::size_t>& sorted = fewestLevelsFirst_[t];
    sorted.resize(choices_[t].size());
    for (std::size_t c = 0; c < sorted.size(); ++c) sorted[c] = c;
    std::stable_sort(sorted.begin(), sorted.end(), [&](std::size_t a, std::size_t b) {
      return choices_[t][a].levelsHeld < choices_[t][b].levelsHeld;
    });
  }
  for (std::size_t t = 0; t < n; ++t) {
    for (const Choice& choice : choices_[t]) {
      for (const Take& take : choice.takes) choicePieces_[t].insert(choicePieces_[t].end(), take.count, take.count + kMaxKinds);
    }
  }
  setUpKeys();
  if (trackPreparations_) buildFewestByWeight(fewestLevelsByWeight_, [](const Choice& c) { return c.levelsHeld; });
  if (trackProfs_) {
    buildFewestByWeight(fewestOverByWeight_, [&](const Choice& c) { return c.load > model.teachers[currentTeacher_].minLoad ? 1 : 0; });
  }
  profileScratch_.resize(n);
  nextStates_.resize(n);
  entryScratch_.resize(n);
  mostLoadFrom_.assign(n + 1, 0);
  leastLoadFrom_.assign(n + 1, 0);
  fewestLevelsFrom_.assign(n + 1, 0);
  for (std::size_t p = n; p-- > 0;) {
    const CountTeacher& t = model.teachers[order_[p]];
    // Levels a shown teacher holds in every allocation: those it requires,
    // or one when its minimum asks for any load.
    int64_t fewest = 0;
    if (t.shown) {
      for (char required : t.required) fewest += required ? 1 : 0;
      if (fewest == 0 && t.minLoad > 0) fewest = 1;
    }
    fewestLevelsFrom_[p] = fewestLevelsFrom_[p + 1] + fewest;
    mostLoadFrom_[p] = saturatingAdd(mostLoadFrom_[p + 1], positivePart(t.maxLoad));
    leastLoadFrom_[p] = saturatingAdd(leastLoadFrom_[p + 1], positivePart(t.minLoad));
  }
}

template <typename Cost>
void CountWalk::buildFewestByWeight(std::vector<std::vector<int16_t>>& table, Cost cost) {
  // By position from the last: for each weight the teachers from there on
  // could take between them, the least cost of choices adding up to it,
  // each teacher taking one of its choices whatever the others take.
  const Poids whole = startState().weightLeft;
  if (whole < 0 || whole > kMostWeightByWeight) return;
  const std::size_t weights = static_cast<std::size_t>(whole) + 1;
  const std::size_t n = order_.size();
  table.assign(n + 1, std::vector<int16_t>(weights, kNoWay));
  table[n][0] = 0;
  std::vector<int16_t> byLoad;
  for (std::size_t p = n; p-- > 0;) {
    currentTeacher_ = order_[p];
    const bool shown = model_.teachers[currentTeacher_].shown;
    byLoad.assign(weights, kNoWay);
    for (const Choice& choice : choices_[currentTeacher_]) {
      if (choice.load < 0 || choice.load >= static_cast<Poids>(weights)) continue;
      const int16_t c = shown ? static_cast<int16_t>(std::min<int64_t>(cost(choice), kNoWay - 1)) : 0;
      int16_t& at = byLoad[static_cast<std::size_t>(choice.load)];
      at = std::min(at, c);
    }
    const std::vector<int16_t>& later = table[p + 1];
    std::vector<int16_t>& here = table[p];
    for (std::size_t load = 0; load < weights; ++load) {
      if (byLoad[load] == kNoWay) continue;
      for (std::size_t w = 0; w + load < weights; ++w) {
        if (later[w] == kNoWay) continue;
        const int sum = later[w] + byLoad[load];
        int16_t& at = here[w + load];
        if (sum < at) at = static_cast<int16_t>(std::min(sum, kNoWay - 1));
      }
    }
  }
}

void CountWalk::setUpKeys() {
  std::size_t lanes = 0;
  for (const CountLevel& level : model_.levels) {
    lanes += static_cast<std::size_t>(level.kinds);
    if (level.form == PieceForm::kOneZero || level.form == PieceForm::kZero) ++lanes;
  }
  keyWords_ = (lanes + 3) / 4 + (trackPreparations_ ? 1 : 0) + (trackProfs_ ? 1 : 0) +
              (trackBothOvertimes_ ? 2 : 0) + (trackHsa_ ? 1 : 0);
  const std::size_t n = model_.teachers.size();
  memo_.assign(n, StateTable(keyWords_));
  profileMemo_.assign(n, StateTable(keyWords_));
  spreadMemo_.assign(n, StateTable(keyWords_));
  preparationsWord_ = (lanes + 3) / 4;
  deadMemo_.assign(n, StateTable(trackPreparations_ ? keyWords_ - 1 : 0));
  deadKeys_.assign(n, std::vector<uint64_t>(keyWords_, 0));
  keys_.assign(n, std::vector<uint64_t>(keyWords_ == 0 ? 1 : keyWords_, 0));
}


CountWalk::State CountWalk::startState() const {
  State start;
  start.left.assign(model_.levels.size() * kMaxKinds, 0);
  start.slack.assign(model_.levels.size(), 0);
  for (std::size_t b = 0; b < model_.levels.size(); ++b) {
    model_.levels[b].kindTotals(splits_[b], &start.left[b * kMaxKinds]);
    for (int k = 0; k < model_.levels[b].kinds; ++k) {
      start.weightLeft += start.left[b * kMaxKinds + k] * model_.levels[b].kindWeight[k];
    }
  }
  return start;
}

uint64_t CountWalk::count() {
  for (const CountTeacher& teacher : model_.teachers) {
    if (teacher.neverSatisfied) return 0;
  }
  // Preparations bounded above only: every allocation holds at least
  // fewestLevelsFrom_[0], so a lower end below it bounds nothing.
  deadByBudget_ = trackPreparations_ && query_[kPrep].lo <= fewestLevelsFrom_[0];
  return countFrom(0, startState());
}

void CountWalk::store(StateTable& table, const uint64_t* key, uint64_t value) {
  // Over the budget, the table holding the most forgets its states: this
  // one keeps its slots and starts again, another gives its slots back.
  while (table.bytesOfNextInsert() > 0 && memoBytes_ + table.bytesOfNextInsert() > memoBudget_) {
    StateTable* largest = &table;
    for (std::vector<StateTable>* tables : {&memo_, &spreadMemo_, &deadMemo_}) {
      for (StateTable& other : *tables) {
        if (other.bytes() > largest->bytes()) largest = &other;
      }
    }
    if (largest == &table) {
      table.clear();
      break;
    }
    memoBytes_ -= largest->bytes();
    largest->release();
  }
  if (table.bytesOfNextInsert() > 0) memoBytes_ += table.bytesOfNextInsert() - table.bytes();
  table.insert(key, value);
}

bool CountWalk::list(const std::function<bool(const CountedAllocation&)>& visit) {
  if (count() == 0) return !watch_.wasCut();
  return listFrom(0, startState(), visit);
}

void CountWalk::packKey(const State& state, uint64_t* key) const {
  // Pieces left and slack fit 16 bits (at most 1,000 classes, 2,000 pieces of
  // a kind); the criteria so far are whole int64 values.
  std::fill(key, key + keyWords_, 0);
  std::size_t lane = 0;
  auto put16 = [&](int64_t v) {
    key[lane / 4] |= static_cast<uint64_t>(v & 0xffff) << (16 * (lane % 4));
    ++lane;
  };
  for (std::size_t b = 0; b < model_.levels.size(); ++b) {
    for (int k = 0; k < model_.levels[b].kinds; ++k) put16(state.left[b * kMaxKinds + k]);
    const PieceForm form = model_.levels[b].form;
    if (form == PieceForm::kOneZero || form == PieceForm::kZero) put16(state.slack[b]);
  }
  std::size_t word = (lane + 3) / 4;
  auto put64 = [&](int64_t v) { key[word++] = static_cast<uint64_t>(v); };
  if (trackPreparations_) put64(state.preparations);
  if (trackProfs_) put64(state.profs);
  if (trackBothOvertimes_) {
    put64(state.lowOvertime);
    put64(state.highOvertime);
  }
  if (trackHsa_) put64(state.reachedHsa ? 1 : 0);
}

bool CountWalk::worthEntering(std::size_t teacher, const State& state) const {
  // The weight left must fit what the remaining teachers may and must take.
  const std::size_t blocks = model_.levels.size();
  if (state.weightLeft > mostLoadFrom_[teacher] || state.weightLeft < leastLoadFrom_[teacher]) return false;

  // Each remaining teacher must still reach its minimum out of what is left:
  // at most maxPerLevel pieces of a level, the heaviest first, on its best
  // maxLevels levels; and find something at each level it requires.
  std::vector<Poids>& best = levelLoads_;
  best.resize(blocks);
  int64_t fewestLevels = 0;  // levels the shown teachers from here on must still hold
  for (std::size_t t = teacher; t < order_.size(); ++t) {
    const CountTeacher& limits = model_.teachers[order_[t]];
    if (limits.minLoad <= 0 && !limits.anyRequired) continue;
    std::size_t used = 0;
    for (std::size_t b = 0; b < blocks; ++b) {
      const int64_t* left = &state.left[b * kMaxKinds];
      if (limits.avoided[b]) continue;
      if (limits.required[b] && left[0] + left[1] + left[2] == 0) return false;
      const CountLevel& level = model_.levels[b];
      int64_t room = limits.maxPerLevel, shares = splits_[b];
      Poids load = 0;
      // Kinds heaviest first: whole, then the large share before the small.
      static constexpr int kHeaviestFirst[kMaxKinds] = {0, 2, 1};
      for (int i = 0; i < kMaxKinds && room > 0; ++i) {
        const int k = level.form == PieceForm::kWholeSmallLarge ? kHeaviestFirst[i] : i;
        if (k >= level.kinds) continue;
        int64_t c = std::min(room, left[k]);
        if (k > 0 && level.form != PieceForm::kZero && level.form != PieceForm::kOneZero) {
          c = std::min(c, shares);
          shares -= c;
        }
        load += c * level.kindWeight[k];
        room -= c;
      }
      best[used++] = load;
    }
    const std::size_t take = std::min<std::size_t>(used, static_cast<std::size_t>(std::max<int64_t>(limits.maxLevels, 0)));
    std::partial_sort(best.begin(), best.begin() + take, best.begin() + used, std::greater<Poids>());
    Poids most = 0;
    int64_t levels = 0;  // the fewest of its best levels that reach its minimum
    for (std::size_t i = 0; i < take; ++i) {
      if (most < limits.minLoad) ++levels;
      most += best[i];
    }
    if (most < limits.minLoad) return false;
    if (limits.shown) {
      int64_t required = 0;
      for (char r : limits.required) required += r ? 1 : 0;
      fewestLevels += std::max(levels, required);
    }
  }
  // The weight left must be a sum of loads of the remaining teachers'
  // choices, which also bounds the levels and the overtime they add.
  const auto weightLeft = static_cast<std::size_t>(state.weightLeft);
  if (!fewestLevelsByWeight_.empty()) {
    const int16_t fewest = fewestLevelsByWeight_[teacher][weightLeft];
    if (fewest == kNoWay) return false;
    fewestLevels = std::max<int64_t>(fewestLevels, fewest);
  }
  if (!fewestOverByWeight_.empty()) {
    const int16_t fewest = fewestOverByWeight_[teacher][weightLeft];
    if (fewest == kNoWay || state.profs + fewest > query_[kProfs].hi) return false;
  }
  if (trackPreparations_) {
    fewestLevels = std::max({fewestLevels, fewestHolders(teacher, state), fewestLevelsHeld(teacher, state)});
    if (state.preparations + fewestLevels > query_[kPrep].hi) return false;
  }
  return fitsOvertimeBounds(teacher, state);
}

int64_t CountWalk::fewestLevelsHeld(std::size_t teacher, const State& state) const {
  // Each remaining teacher's own choices, fewest levels first, against the
  // pieces left: the first that fits is the fewest levels it can hold. A
  // teacher with none that fits ends every allocation from here.
  const std::size_t lanes = model_.levels.size() * kMaxKinds;
  const int64_t* left = state.left.data();
  int64_t levels = 0;
  for (std::size_t p = teacher; p < order_.size(); ++p) {
    const std::size_t t = order_[p];
    const int64_t* pieces = choicePieces_[t].data();
    int64_t fewest = -1;
    for (std::size_t c : fewestLevelsFirst_[t]) {
      const int64_t* these = pieces + c * lanes;
      bool fits = true;
      for (std::size_t i = 0; i < lanes; ++i) fits &= these[i] <= left[i];
      if (fits) {
        fewest = choices_[t][c].levelsHeld;
        break;
      }
    }
    if (fewest < 0) return std::numeric_limits<int64_t>::max() / 4;
    if (model_.teachers[t].shown) levels += fewest;
  }
  return levels;
}

int64_t CountWalk::fewestHolders(std::size_t teacher, const State& state) const {
  // Each level's pieces left need holders among the remaining teachers, at
  // most maxPerLevel pieces each, the most able first; a teacher whose name
  // a later one shares is not shown and holds for free.
  int64_t holders = 0;
  std::vector<Poids>& room = levelLoads_;
  for (std::size_t b = 0; b < model_.levels.size(); ++b) {
    const int64_t* left = &state.left[b * kMaxKinds];
    int64_t pieces = left[0] + left[1] + left[2];
    room.clear();
    for (std::size_t p = teacher; p < order_.size() && pieces > 0; ++p) {
      const CountTeacher& t = model_.teachers[order_[p]];
      if (t.avoided[b] || t.maxPerLevel <= 0) continue;
      if (t.shown) {
        room.push_back(t.maxPerLevel);
      } else {
        pieces -= t.maxPerLevel;
      }
    }
    std::sort(room.begin(), room.end(), std::greater<Poids>());
    for (std::size_t i = 0; i < room.size() && pieces > 0; ++i) {
      pieces -= room[i];
      ++holders;
    }
  }
  return holders;
}

bool CountWalk::fitsOvertimeBounds(std::size_t teacher, const State& state) const {
  // The loads the bounds on overtime leave each remaining teacher: the
  // largest overtime caps every load, the spread ties each overtime to the
  // smallest and the largest met so far, and the teachers in overtime that
  // are still allowed take the largest extras above their base.
  if (!trackProfs_ && !trackHsa_ && !trackBothOvertimes_) return true;
  constexpr int64_t kFar = int64_t{1} << 60;
  int64_t highAllowed = trackHsa_ || trackBothOvertimes_ ? query_[kHsa].hi : kFar;
  int64_t lowForced = std::numeric_limits<int64_t>::min();
  if (trackBothOvertimes_ && state.highOvertime >= 0) {
    highAllowed = std::min(highAllowed, saturatingAdd(state.lowOvertime, query_[kEcart].hi));
    lowForced = overtimeOf(state.highOvertime, query_[kEcart].hi);
  }
  const int64_t overtimesLeft = trackProfs_ ? query_[kProfs].hi - state.profs : kFar;
  Poids least = 0, most = 0;
  int64_t forcedOver = 0;
  std::vector<Poids>& extras = levelLoads_;
  extras.clear();
  for (std::size_t p = teacher; p < order_.size(); ++p) {
    const CountTeacher& t = model_.teachers[order_[p]];
    Poids lo = positivePart(t.minLoad), hi = t.maxLoad;
    if (t.shown) {
      hi = std::min(hi, saturatingAdd(t.minLoad, std::min(highAllowed, kFar)));
      if (lowForced != std::numeric_limits<int64_t>::min()) lo = std::max(lo, saturatingAdd(t.minLoad, lowForced));
    }
    // With no minimum, holding nothing is a load of 0, whatever the maximum.
    if (t.minLoad <= 0 && hi < 0 && (!t.shown || saturatingAdd(t.minLoad, std::min(highAllowed, kFar)) >= 0)) hi = 0;
    if (lo > hi) return false;
    least = saturatingAdd(least, lo);
    if (!t.shown || !trackProfs_ || hi <= t.minLoad) {
      most = saturatingAdd(most, hi);
    } else if (lo > t.minLoad) {
      ++forcedOver;
      most = saturatingAdd(most, hi);
    } else {
      most = saturatingAdd(most, t.minLoad);
      extras.push_back(hi - t.minLoad);
    }
  }
  if (forcedOver > overtimesLeft) return false;
  const std::size_t over = static_cast<std::size_t>(std::clamp<int64_t>(overtimesLeft - forcedOver, 0, static_cast<int64_t>(extras.size())));
  std::partial_sort(extras.begin(), extras.begin() + over, extras.end(), std::greater<Poids>());
  for (std::size_t i = 0; i < over; ++i) most = saturatingAdd(most, extras[i]);
  return least <= state.weightLeft && state.weightLeft <= most;
}

bool CountWalk::finished(const State& state) const {
  for (int64_t left : state.left) {
    if (left != 0) return false;
  }
  for (std::size_t b = 0; b < model_.levels.size(); ++b) {
    // The weight-1 and weight-0 levels: enough teachers can stand at the
    // ends of the split classes (see apply).
    const int64_t k = splits_[b];
    if (model_.levels[b].form == PieceForm::kOneZero && state.slack[b] < k) return false;
    if (model_.levels[b].form == PieceForm::kZero && state.slack[b] < 2 * k) return false;
  }
  if (trackPreparations_ && !query_[kPrep].holds(state.preparations)) return false;
  if (trackProfs_ && !query_[kProfs].holds(state.profs)) return false;
  const bool anyTeacher = !model_.teachers.empty();
  if (trackBothOvertimes_) {
    const int64_t high = anyTeacher ? state.highOvertime : 0;
    const int64_t spread = anyTeacher ? state.highOvertime - state.lowOvertime : 0;
    if (!query_[kHsa].holds(high) || !query_[kEcart].holds(spread)) return false;
  }
  if (trackHsa_) {
    if (anyTeacher ? !state.reachedHsa : !query_[kHsa].holds(0)) return false;
  }
  return true;
}

bool CountWalk::apply(std::size_t position, const Choice& choice, const State& from, State& to) const {
  to = from;
  const std::size_t blocks = model_.levels.size();
  for (std::size_t b = 0; b < blocks; ++b) {
    const Take& take = choice.takes[b];
    for (int k = 0; k < kMaxKinds; ++k) to.left[b * kMaxKinds + k] -= take.count[k];
    const int64_t k = splits_[b];
    // Weight 1: the teacher's pieces of weight 1 that can be large shares
    // beside its small shares. Weight 0: its pieces that can be share ends.
    // The level can be paired when these add up to the share ends needed.
    if (model_.levels[b].form == PieceForm::kOneZero) {
      to.slack[b] = std::min(k, to.slack[b] + std::min(take.count[0], k - take.count[1]));
    } else if (model_.levels[b].form == PieceForm::kZero) {
      to.slack[b] = std::min(2 * k, to.slack[b] + std::min(take.count[0], k));
    }
  }
  // The weight left must fit what the later teachers may and must take:
  // checked here, before the next state is looked up, as most dead ones are.
  to.weightLeft = from.weightLeft - choice.load;
  if (to.weightLeft > mostLoadFrom_[position + 1] || to.weightLeft < leastLoadFrom_[position + 1]) return false;
  const CountTeacher& t = model_.teachers[order_[position]];
  if (!t.shown) return true;
  if (trackPreparations_) {
    to.preparations += choice.levelsHeld;
    if (to.preparations + fewestLevelsFrom_[position + 1] > query_[kPrep].hi) return false;
  }
  if (trackProfs_) {
    if (choice.load > t.minLoad) ++to.profs;
    if (to.profs > query_[kProfs].hi) return false;
  }
  const int64_t overtime = overtimeOf(choice.load, t.minLoad);
  if (trackBothOvertimes_) {
    to.lowOvertime = from.lowOvertime < 0 ? overtime : std::min(from.lowOvertime, overtime);
    to.highOvertime = std::max(from.highOvertime, overtime);
    if (to.highOvertime > query_[kHsa].hi) return false;
    if (overtimeOf(to.highOvertime, to.lowOvertime) > query_[kEcart].hi) return false;
  }
  if (trackHsa_) {
    if (overtime > query_[kHsa].hi) return false;
    if (overtime >= query_[kHsa].lo) to.reachedHsa = true;
  }
  return true;
}

// A teacher with more choices than this (absurd overtime over hundreds of
// classes) would not fit in memory: the work is given up as on a time bound.
constexpr std::size_t kMostChoices = 200000;

void CountWalk::choicesFor(std::size_t teacher, const State& state, std::vector<Choice>& out,
                           bool last) {
  const CountTeacher& t = model_.teachers[teacher];
  const std::size_t blocks = model_.levels.size();

  // The most weight the teacher could still take from blocks b.. on.
  std::vector<Poids> mostFrom(blocks + 1, 0);
  for (std::size_t b = blocks; b-- > 0;) {
    Poids here = 0;
    if (!t.avoided[b]) {
      for (int k = 0; k < model_.levels[b].kinds; ++k) {
        here += state.left[b * kMaxKinds + k] * model_.levels[b].kindWeight[k];
      }
    }
    mostFrom[b] = mostFrom[b + 1] + here;
  }

  Choice choice;
  choice.takes.assign(blocks, Take{});
  // Depth-first over the blocks, then the kinds of a block.
  std::function<void(std::size_t, int, bool)> extend = [&](std::size_t b, int kind, bool heldAny) {
    if (b == blocks) {
      if (choice.load < t.minLoad || watch_.wasCut()) return;
      if (out.size() >= kMostChoices || watch_.cut()) {
        watch_.giveUp();
        return;
      }
      out.push_back(choice);
      return;
    }
    const CountLevel& level = model_.levels[b];
    Take& take = choice.takes[b];
    if (kind == level.kinds) {
      const int64_t pieces = take.pieces();
      const int64_t shares = level.sharePieces(take.count);
      if (shares > splits_[b]) return;
      if (pieces > t.maxPerLevel) return;
      if (t.required[b] && pieces == 0) return;
      if (pieces > 0) {
        if (choice.levelsHeld >= t.maxLevels) return;
        ++choice.levelsHeld;
      }
      const bool held = heldAny || pieces > 0;
      if (held && choice.load > t.maxLoad) {
        if (pieces > 0) --choice.levelsHeld;
        return;
      }
      if (choice.load + mostFrom[b + 1] >= t.minLoad) extend(b + 1, 0, held);
      if (pieces > 0) --choice.levelsHeld;
      return;
    }
    const int64_t left = state.left[b * kMaxKinds + kind];
    const Poids w = level.kindWeight[kind];
    int64_t lo = 0, hi = left;
    if (last) lo = left;
    if (t.avoided[b]) hi = std::min<int64_t>(hi, 0);
    if (lo > hi) return;
    const Poids before = choice.load;
    for (int64_t c = lo; c <= hi && !watch_.wasCut(); ++c) {
      take.count[kind] = c;
      choice.load = before + c * w;
      // Loads only grow: past the maximum nothing more fits.
      if (choice.load > t.maxLoad && (heldAny || c > 0 || take.pieces() > 0)) break;
      if (take.pieces() > t.maxPerLevel) break;
      extend(b, kind + 1, heldAny);
    }
    take.count[kind] = 0;
    choice.load = before;
  };
  extend(0, 0, false);
}

bool CountWalk::takeAllLeft(std::size_t teacher, const State& state, Choice& out) const {
  // The limits choicesFor tests, on the one take per level it would list.
  const CountTeacher& t = model_.teachers[teacher];
  const std::size_t blocks = model_.levels.size();
  out.takes.resize(blocks);
  out.load = 0;
  out.levelsHeld = 0;
  bool held = false;
  for (std::size_t b = 0; b < blocks; ++b) {
    const CountLevel& level = model_.levels[b];
    Take& take = out.takes[b];
    take = Take{};
    for (int k = 0; k < level.kinds; ++k) {
      take.count[k] = state.left[b * kMaxKinds + k];
      out.load += take.count[k] * level.kindWeight[k];
    }
    const int64_t pieces = take.pieces();
    if (pieces == 0) {
      if (t.required[b]) return false;
      continue;
    }
    if (t.avoided[b] || pieces > t.maxPerLevel || level.sharePieces(take.count) > splits_[b]) return false;
    if (++out.levelsHeld > t.maxLevels) return false;
    held = true;
  }
  return out.load >= t.minLoad && !(held && out.load > t.maxLoad);
}

uint64_t CountWalk::countFrom(std::size_t teacher, const State& state) {
  if (watch_.cut()) return 0;
  if (teacher == model_.teachers.size()) return finished(state) ? 1 : 0;
  uint64_t* key = keys_[teacher].data();
  packKey(state, key);
  // With preparations bounded above only, a state from which nothing ends
  // within the preparations left is remembered without them, as one more
  // than the largest such budget: met again with no more budget, it is dead.
  uint64_t* deadKey = deadKeys_[teacher].data();
  const uint64_t budget = deadByBudget_ ? static_cast<uint64_t>(query_[kPrep].hi - state.preparations) : 0;
  const uint64_t* dead = nullptr;
  if (deadByBudget_) {
    std::copy(key, key + preparationsWord_, deadKey);
    std::copy(key + preparationsWord_ + 1, key + keyWords_, deadKey + preparationsWord_);
    dead = deadMemo_[teacher].find(deadKey);
    if (dead != nullptr && budget < *dead) return 0;
  }
  if (const uint64_t* found = memo_[teacher].find(key)) return *found;
  const bool known = dead != nullptr;
  auto remember = [&](uint64_t total) {
    if (!deadByBudget_ || total > 0) {
      store(memo_[teacher], key, total);
    } else if (!known || !deadMemo_[teacher].update(deadKey, budget + 1)) {
      // New, or forgotten since it was read while the walk below stored others.
      store(deadMemo_[teacher], deadKey, budget + 1);
    }
  };
  if (!worthEntering(teacher, state)) {
    remember(0);
    return 0;
  }

  uint64_t total = 0;
  State& next = nextStates_[teacher];
  forEachChoice(teacher, state, [&](const Choice& choice) {
    if (apply(teacher, choice, state, next)) total = addCounts(total, countFrom(teacher + 1, next));
    if (total < cap_) return true;
    total = cap_;
    return false;
  });
  // A cut walk undercounts: remember only what was counted whole. The key
  // scratch of this position was left as packed: later positions use theirs.
  if (!watch_.wasCut()) remember(total);
  return total;
}

bool CountWalk::listFrom(std::size_t teacher, const State& state,
                         const std::function<bool(const CountedAllocation&)>& visit) {
  if (teacher == model_.teachers.size()) return finished(state) ? visit(current_) : true;
  const std::size_t blocks = model_.levels.size();
  State next;
  bool going = true;
  forEachChoice(teacher, state, [&](const Choice& choice) {
    if (!apply(teacher, choice, state, next)) return true;
    if (countFrom(teacher + 1, next) == 0) return going = !watch_.wasCut();
    std::copy(choice.takes.begin(), choice.takes.end(), current_.takes.begin() + order_[teacher] * blocks);
    return going = listFrom(teacher + 1, next, visit);
  });
  return going && !watch_.wasCut();
}

std::vector<uint64_t> CountWalk::countByValue(Criterion criterion, std::size_t values) {
  spreadCriterion_ = criterion;
  // A smallest overtime over no teacher gets an entry past the values.
  spreadEntries_ = criterion == Criterion::kEcartHsa ? values + 1 : values;
  std::vector<uint64_t> byEntry(spreadEntries_, 0);
  for (const CountTeacher& teacher : model_.teachers) {
    if (teacher.neverSatisfied) return byEntry;
  }
  finishedSpread_.offset = criterion == Criterion::kEcartHsa ? spreadEntries_ - 1 : 0;
  finishedSpread_.counts.assign(1, 1);
  const Spread& spread = spreadFrom(0, startState());
  for (std::size_t i = 0; i < spread.counts.size(); ++i) byEntry[spread.offset + i] = spread.counts[i];
  return byEntry;
}

const CountWalk::Spread& CountWalk::spreadFrom(std::size_t teacher, const State& state) {
  if (watch_.cut()) return noSpread_;
  const std::size_t n = model_.teachers.size();
  if (teacher == n) return finished(state) ? finishedSpread_ : noSpread_;
  uint64_t* key = keys_[teacher].data();
  packKey(state, key);
  if (const uint64_t* found = spreadMemo_[teacher].find(key)) return spreads_[*found];
  auto remember = [&](Spread spread) -> const Spread& {
    store(spreadMemo_[teacher], key, spreads_.size());
    spreads_.push_back(std::move(spread));
    return spreads_.back();
  };
  if (!worthEntering(teacher, state)) return remember(Spread{});

  std::vector<uint64_t>& byEntry = entryScratch_[teacher];
  byEntry.assign(spreadEntries_, 0);
  const CountTeacher& limits = model_.teachers[order_[teacher]];
  State& next = nextStates_[teacher];
  forEachChoice(teacher, state, [&](const Choice& choice) {
    if (!apply(teacher, choice, state, next)) return true;
    const Spread& rest = spreadFrom(teacher + 1, next);
    if (rest.counts.empty()) return true;
    const int64_t overtime = overtimeOf(choice.load, limits.minLoad);
    for (std::size_t i = 0; i < rest.counts.size(); ++i) {
      const std::size_t v = rest.offset + i;
      std::size_t entry = v;
      if (limits.shown) {
        switch (spreadCriterion_) {
          case Criterion::kPreparations: entry = v + static_cast<std::size_t>(choice.levelsHeld); break;
          case Criterion::kProfsHsa: entry = v + (choice.load > limits.minLoad ? 1 : 0); break;
          case Criterion::kHsaMax: entry = std::max(v, static_cast<std::size_t>(overtime)); break;
          case Criterion::kEcartHsa: entry = std::min(v, static_cast<std::size_t>(overtime)); break;
          case Criterion::kPartages: break;
        }
      }
      if (entry < spreadEntries_) byEntry[entry] = addCounts(byEntry[entry], rest.counts[i]);
    }
    return true;
  });
  if (watch_.wasCut()) return noSpread_;
  Spread spread;
  std::size_t first = 0, end = byEntry.size();
  while (first < end && byEntry[first] == 0) ++first;
  while (end > first && byEntry[end - 1] == 0) --end;
  spread.offset = first;
  spread.counts.assign(byEntry.begin() + static_cast<std::ptrdiff_t>(first),
                       byEntry.begin() + static_cast<std::ptrdiff_t>(end));
  return remember(std::move(spread));
}

void forEachSplitVector(const CountModel& model, const Range& partages,
                        const std::function<bool(const std::vector<int64_t>&)>& visit) {
  const int64_t most = std::min<int64_t>(std::max<int64_t>(model.maxShared, 0), partages.hi);
  std::vector<int64_t> splits(model.levels.size(), 0);
  bool going = true;
  std::function<void(std::size_t, int64_t)> extend = [&](std::size_t b, int64_t used) {
    if (!going) return;
    if (b == splits.size()) {
      if (used >= partages.lo) going = visit(splits);
      return;
    }
    const int64_t top = std::min(most - used, model.levels[b].classes);
    for (int64_t k = 0; k <= top && going; ++k) {
      splits[b] = k;
      extend(b + 1, used + k);
    }
    splits[b] = 0;
  };
  if (most >= 0) extend(0, 0);
}

CriteriaValues criteriaOf(const CountModel& model, const CountedAllocation& allocation) {
  CriteriaValues values{};
  for (int64_t k : allocation.splits) values[kPart] += k;
  const std::size_t blocks = model.levels.size();
  int64_t low = -1, high = -1;
  for (std::size_t t = 0; t < model.teachers.size(); ++t) {
    const CountTeacher& teacher = model.teachers[t];
    if (!teacher.shown) continue;
    Poids load = 0;
    for (std::size_t b = 0; b < blocks; ++b) {
      const Take& take = allocation.takes[t * blocks + b];
      load += model.takeLoad(b, take);
      if (take.pieces() > 0) ++values[kPrep];
    }
    if (load > teacher.minLoad) ++values[kProfs];
    const int64_t overtime = overtimeOf(load, teacher.minLoad);
    low = low < 0 ? overtime : std::min(low, overtime);
    high = std::max(high, overtime);
  }
  if (high >= 0) {
    values[kHsa] = high;
    values[kEcart] = overtimeOf(high, low);
  }
  return values;
}

}  // namespace velmora::best
