// The joint deal of the classes left among the teachers.
#include "joint_pieces.hpp"

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "reach_sets.hpp"

namespace velmora {

namespace {

// Failed counts remembered over a search: a table that starts small (most
// searches walk little) and doubles while at least half full, up to 1 MiB.
constexpr std::size_t kFirstSlots = std::size_t{1} << 10;
constexpr std::size_t kSlots = std::size_t{1} << 16;
// Descriptions of teachers kept before all are forgotten (a few MiB).
constexpr std::size_t kMaxSuffixes = std::size_t{1} << 14;
// Bounds of the count of a teacher's own deals that orders the walk.
constexpr int64_t kCountedDeals = 256;
constexpr int64_t kCountSteps = 400;

}  // namespace

void JointPieces::reset(const FastModel& model) {
  m_ = &model;
  enabled_ = model.teacherCount >= 1 && model.teacherCount <= kMaxTeachers;
  if (!enabled_) return;
  lowAfter_.assign(model.teacherCount, 0);
  order_.assign(model.teacherCount, 0);
  dealCount_.assign(model.teacherCount, 0);
  limit_.assign(model.teacherCount * (kMaxLevels + 1), 0);
  mostFrom_.assign(model.teacherCount * (kMaxLevels + 1), 0);
  capacityAfter_.assign(model.teacherCount * (kMaxLevels + 1), 0);
  required_.assign(model.teacherCount * (kMaxLevels + 1), 0);
  requiredAfter_.assign(model.teacherCount * (kMaxLevels + 1), 0);
  highAfter_.assign(model.teacherCount, 0);
  setMostFrom_.assign((model.teacherCount + 1) * kLevelSets, 0);
  levelMostFrom_.assign(model.teacherCount * (kMaxLevels + 1), 0);
  setLeastFrom_.assign((model.teacherCount + 1) * kLevelSets, 0);
  suffixOf_.assign(model.teacherCount + 1, 0);
  suffixNumbers_.clear();
  dealCounts_.clear();
  failed_.clear();
  keptCount_ = 0;
  generation_ = 1;
}

bool JointPieces::mayDeal(std::size_t b, std::size_t inBlock, int64_t splitsLeft,
                          const std::vector<Teacher>& teachers, int64_t budget, bool pooled,
                          bool otherOrder) {
  const FastModel& m = *m_;
  steps_ = 0;
  outOfSteps_ = false;
  pooledAny_ = false;
  if (!enabled_ || b >= m.blocks.size() || splitsLeft > kMaxSplits || splitsLeft < 0) return true;
  teachers_ = &teachers;
  splits_ = splitsLeft;
  remaining_ = 0;
  // The walk's levels: the current block alone, then each later block, or
  // with `pooled` each run of later blocks of one weight. groupEnd[j] is one
  // past the last block of level j.
  std::size_t groupStart[kMaxLevels] = {}, groupEnd[kMaxLevels] = {};
  levels_ = 0;
  for (std::size_t block = b; block < m.blocks.size(); ++block) {
    const LevelBlock& at = m.blocks[block];
    const bool joins = pooled && block > b + 1 && at.weight == m.blocks[block - 1].weight;
    if (!joins) {
      if (levels_ == kMaxLevels) return true;
      const std::size_t j = levels_++;
      groupStart[j] = block;
      classes_[j] = 0;
      whole_[j] = at.weight;
      firstShare_[j] = at.firstShare;
      secondShare_[j] = at.secondShare;
      equal_[j] = at.firstShare == at.secondShare;
      deal_.wholes[j] = deal_.firsts[j] = deal_.seconds[j] = 0;
    } else {
      pooledAny_ = true;
    }
    const std::size_t j = levels_ - 1;
    groupEnd[j] = block + 1;
    classes_[j] += static_cast<int64_t>(block == b ? inBlock : at.count);
    remaining_ += static_cast<Poids>(block == b ? inBlock : at.count) * at.weight;
  }
  for (std::size_t j = 0; j < levels_; ++j) {
    if (classes_[j] > kMaxClasses) return true;
    weightLeft_[j] = classes_[j] * whole_[j];
  }
  const std::size_t n = m.teacherCount;
  // Per teacher and level: the piece limit, whether it must take a piece, the
  // most weight it can take from that level on, and the pieces the teachers
  // after it can take of the level.
  const std::size_t stride = kMaxLevels + 1;
  std::vector<int64_t>& limits = groupLimits_;
  for (std::size_t t = 0; t < n; ++t) {
    Poids most = 0;
    limit_[t * stride + levels_] = 0;
    mostFrom_[t * stride + levels_] = 0;
    for (std::size_t j = levels_; j-- > 0;) {
      int64_t limit = 0;
      bool required = false;
      if (j == 0) {
        limit = static_cast<int64_t>(teachers[t].pieces);
        required = m.mustHold[m.at(t, b)] && !teachers[t].held;
      } else {
        // Pooled blocks: the largest limits over as many of them as the
        // teacher has levels left.
        limits.clear();
        for (std::size_t block = groupStart[j]; block < groupEnd[j]; ++block) {
          limits.push_back(static_cast<int64_t>(m.pieceLimit(t, block)));
          required = required || m.mustHold[m.at(t, block)];
        }
        std::sort(limits.begin(), limits.end(), std::greater<>());
        const std::size_t open = static_cast<std::size_t>(std::clamp<int64_t>(
            teachers[t].levelsLeft, 0, static_cast<int64_t>(limits.size())));
        for (std::size_t i = 0; i < open; ++i) limit += limits[i];
      }
      limit = std::min(limit, classes_[j]);
      limit_[t * stride + j] = limit;
      required_[t * stride + j] = required ? 1 : 0;
      most += limit * whole_[j];
      mostFrom_[t * stride + j] = most;
    }
  }
  // Where at most two thirds of the teachers may take pieces of the scarcest
  // level (the most classes left for the pieces all teachers may take of
  // it), the walk takes those teachers first: the bounds of the teachers
  // after them then see that level's classes left over from the first
  // positions on (with more teachers open, that order made walks longer).
  // Then the teachers with the fewest deals of their own (counted within a
  // small bound, ties by the narrowest window), so the counts fail soonest.
  // The order only changes how fast the walk ends: every deal is still
  // tried, so it finds one whenever one exists. The other order swaps the
  // rule on the scarce level's teachers.
  std::size_t scarce = 0;
  int64_t scarceClasses = 0, scarcePieces = 1;
  for (std::size_t j = 0; j < levels_; ++j) {
    int64_t pieces = 0;
    for (std::size_t t = 0; t < n; ++t) pieces += limit_[t * stride + j];
    if (pieces == 0) continue;
    if (classes_[j] * scarcePieces > scarceClasses * pieces) {
      scarce = j;
      scarceClasses = classes_[j];
      scarcePieces = pieces;
    }
  }
  std::size_t openToScarce = 0;
  for (std::size_t t = 0; t < n; ++t) openToScarce += limit_[t * stride + scarce] > 0 ? 1 : 0;
  const bool scarceFirst = (3 * openToScarce <= 2 * n) != otherOrder;
  // A teacher's count depends only on its own description at this block,
  // so it is kept across walks.
  numberLastLink(b, inBlock, pooled);
  for (std::size_t t = 0; t < n; ++t) {
    order_[t] = t;
    const auto known = dealCounts_.try_emplace(linkOf(t, suffixOf_[n]), 0);
    if (known.second) {
      int64_t countSteps = 0;
      known.first->second = dealsOf(t, 0, 0, 0, countSteps);
    }
    dealCount_[t] = known.first->second;
  }
  std::stable_sort(order_.begin(), order_.begin() + static_cast<std::ptrdiff_t>(n),
                   [&](std::size_t x, std::size_t y) {
                     const bool openX = limit_[x * stride + scarce] > 0;
                     const bool openY = limit_[y * stride + scarce] > 0;
                     if (scarceFirst && openX != openY) return openX;
                     if (dealCount_[x] != dealCount_[y]) return dealCount_[x] < dealCount_[y];
                     return teachers[x].high - teachers[x].low < teachers[y].high - teachers[y].low;
                   });
  // By position in the walk: the pieces of each level and the windows of
  // the teachers after it.
  for (std::size_t j = 0; j < levels_; ++j) {
    int64_t after = 0, requiredAfter = 0;
    for (std::size_t p = n; p-- > 0;) {
      capacityAfter_[p * stride + j] = after;
      requiredAfter_[p * stride + j] = requiredAfter;
      after += limit_[order_[p] * stride + j];
      requiredAfter += required_[order_[p] * stride + j];
    }
  }
  Poids lowSum = 0, highSum = 0;
  for (std::size_t p = n; p-- > 0;) {
    const Teacher& teacher = teachers[order_[p]];
    lowAfter_[p] = lowSum;
    highAfter_[p] = highSum;
    if (teacher.low > teacher.high) return false;
    lowSum += teacher.low;
    highSum += teacher.high;
  }
  if (lowSum > remaining_ || highSum < remaining_) return false;
  if (!boundLevelSets()) return false;
  totalFirsts_ = totalSeconds_ = sharesUsed_ = 0;
  dealt_ = 0;
  budget_ = budget;
  // The table of failed counts, on the first walk only: most searches never
  // run one.
  if (failed_.empty()) failed_.assign(kFirstSlots, Failed{});
  describeSuffixes();
  if (!levelSetsFit(0) || !startRequiredPieces()) return false;
  return teacherFrom(0, 0, 0, 0) || outOfSteps_;
}

// Per teacher, the most weight it can take of each set of levels: it opens
// its required levels and no more levels than it has left (the level it holds
// costs none), and takes of each opened level at most its piece limit in
// wholes, within its window's top; the least is what its window's bottom
// needs beyond the most of the other levels. Summed from each position of the
// walk to the last. False when a teacher cannot open its required levels: no
// deal of the walk gives it pieces of them all.
bool JointPieces::boundLevelSets() {
  const std::size_t n = m_->teacherCount;
  const std::size_t stride = kMaxLevels + 1;
  const std::size_t sets = std::size_t{1} << levels_;
  const std::size_t all = sets - 1;
  std::fill(setMostFrom_.begin() + static_cast<std::ptrdiff_t>(n * kLevelSets),
            setMostFrom_.begin() + static_cast<std::ptrdiff_t>((n + 1) * kLevelSets), 0);
  std::fill(setLeastFrom_.begin() + static_cast<std::ptrdiff_t>(n * kLevelSets),
            setLeastFrom_.begin() + static_cast<std::ptrdiff_t>((n + 1) * kLevelSets), 0);
  Poids sum[kLevelSets], most[kLevelSets];
  for (std::size_t p = n; p-- > 0;) {
    const std::size_t t = order_[p];
    const Teacher& teacher = (*teachers_)[t];
    std::size_t required = 0;
    sum[0] = 0;
    for (std::size_t set = 1; set < sets; ++set) {
      const std::size_t j = static_cast<std::size_t>(__builtin_ctzll(set));
      const int64_t limit = j == 0 && (teacher.kinds & 7u) == 0 ? 0 : limit_[t * stride + j];
      sum[set] = sum[set & (set - 1)] + limit * whole_[j];
      if (set == (std::size_t{1} << j) && required_[t * stride + j]) {
        if (limit == 0) return false;
        required |= set;
      }
    }
    std::fill(most, most + sets, Poids{-1});
    for (std::size_t opened = 0; opened < sets; ++opened) {
      if ((opened & required) != required) continue;
      const int64_t cost = bitCount(opened) - ((opened & 1u) && teacher.held ? 1 : 0);
      if (cost > teacher.levelsLeft) continue;
      for (std::size_t set = 0; set < sets; ++set) most[set] = std::max(most[set], sum[opened & set]);
    }
    if (most[0] < 0) return false;
    Poids* mostFrom = &setMostFrom_[p * kLevelSets];
    Poids* leastFrom = &setLeastFrom_[p * kLevelSets];
    for (std::size_t set = 0; set < sets; ++set) {
      const Poids top = std::min(most[set], teacher.high);
      mostFrom[set] = mostFrom[kLevelSets + set] + top;
      leastFrom[set] = leastFrom[kLevelSets + set] + std::max<Poids>(0, teacher.low - most[all ^ set]);
    }
  }
  return true;
}

// Once the teacher at position p has its pieces of level j: of each set of
// levels holding j, the weight left is at least what the teachers after it
// need (the teacher's later levels only lower it), and, when the teacher is
// done with every level of the set, at most what they can take.
bool JointPieces::levelSetsFitAfter(std::size_t p, std::size_t j) const {
  const std::size_t sets = std::size_t{1} << levels_;
  const std::size_t bit = std::size_t{1} << j;
  const std::size_t done = (bit << 1) - 1;
  Poids left[kLevelSets];
  left[0] = 0;
  for (std::size_t set = 1; set < sets; ++set) {
    left[set] = left[set & (set - 1)] + weightLeft_[__builtin_ctzll(set)];
  }
  const Poids* mostFrom = &setMostFrom_[(p + 1) * kLevelSets];
  const Poids* leastFrom = &setLeastFrom_[(p + 1) * kLevelSets];
  for (std::size_t set = bit; set < sets; set = (set + 1) | bit) {
    if (left[set] < leastFrom[set] || ((set & ~done) == 0 && left[set] > mostFrom[set])) return false;
  }
  return true;
}

// Whether the weight left of each set of levels lies between the least and the
// most the teachers from position p on can take of it.
bool JointPieces::levelSetsFit(std::size_t p) const {
  const std::size_t sets = std::size_t{1} << levels_;
  Poids left[kLevelSets];
  left[0] = 0;
  const Poids* mostFrom = &setMostFrom_[p * kLevelSets];
  const Poids* leastFrom = &setLeastFrom_[p * kLevelSets];
  for (std::size_t set = 1; set < sets; ++set) {
    const std::size_t j = static_cast<std::size_t>(__builtin_ctzll(set));
    left[set] = left[set & (set - 1)] + weightLeft_[j];
    if (left[set] > mostFrom[set] || left[set] < leastFrom[set]) return false;
  }
  return true;
}

// Whether the classes left can give a piece of each level to every teacher
// that must still take one. A level's pieces left are the shares still
// unmatched, its classes not yet touched, and one more per split of such a
// class; the splits beyond the untouched classes, over all levels, must be
// within the splits left. Each teacher's piece is its own, so every deal
// meets this; the counts it reads are those of the key.
// Kept as the walk goes: per level, its splits begun plus the splits beyond
// its untouched classes (requiredTerm_), and their sum. While the teacher at
// position p deals level j, level k's term counts the teachers after p, and
// the teacher at p too where k >= j; a teacher's pieces change only the term
// of the level it deals, and the teachers after p and the teacher at p before
// its first level are the teachers after p - 1, so the terms carry over from
// one teacher to the next unchanged.
bool JointPieces::requiredTermOf(std::size_t j, int64_t needed, int64_t& term) const {
  const int64_t wholes = deal_.wholes[j], firsts = deal_.firsts[j], seconds = deal_.seconds[j];
  // Splits of the level already begun, and its shares waiting for a partner.
  const int64_t split = equal_[j] ? (firsts + 1) / 2 : std::max(firsts, seconds);
  const int64_t waiting = equal_[j] ? firsts % 2 : std::abs(firsts - seconds);
  const int64_t untouched = classes_[j] - wholes - split;
  const int64_t beyond = needed - waiting - untouched;
  term = split + std::max<int64_t>(0, beyond);
  return beyond <= untouched;
}

// Sets every level's term for the first teacher of the walk, before it deals.
bool JointPieces::startRequiredPieces() {
  const std::size_t stride = kMaxLevels + 1;
  requiredTotal_ = 0;
  for (std::size_t j = 0; j < levels_; ++j) {
    const int64_t needed = requiredAfter_[j] + required_[order_[0] * stride + j];
    if (!requiredTermOf(j, needed, requiredTerm_[j])) return false;
    requiredTotal_ += requiredTerm_[j];
  }
  return requiredTotal_ <= splits_;
}

// The pieces of levels j.. (relative to the current block) of the teacher at
// position p of the walk, its increase and new levels so far given; then the
// teachers after it.
bool JointPieces::teacherFrom(std::size_t p, std::size_t j, Poids increase, int64_t levelsUsed) {
  const std::size_t t = order_[p];
  if (++steps_ > budget_) {
    outOfSteps_ = true;
    return true;
  }
  const Teacher& teacher = (*teachers_)[t];
  if (j >= levels_ || j >= kMaxLevels) {
    if (increase < teacher.low) return false;
    dealt_ += increase;
    const bool found = nextTeacher(p);
    dealt_ -= increase;
    return found;
  }
  const bool current = j == 0;
  const std::size_t row = t * (kMaxLevels + 1);
  const std::size_t limit = static_cast<std::size_t>(limit_[row + j]);
  const unsigned kinds = current ? teacher.kinds : 7u;
  const bool held = current && teacher.held;
  const int64_t cost = held ? 0 : 1;
  const bool required = required_[row + j] != 0;
  const int64_t cls = classes_[j];
  // The levels after this one cannot lift the increase past what they hold:
  // of each, the teacher's piece limit in wholes, and no more than the
  // teachers before it have left of the level. The weight left of its levels
  // changes only once the teacher has passed them, so their sums from each
  // level on are set when the teacher starts.
  Poids* mostFrom = &levelMostFrom_[p * (kMaxLevels + 1)];
  if (current) {
    mostFrom[levels_] = 0;
    for (std::size_t level = levels_; level-- > 0;) {
      mostFrom[level] = mostFrom[level + 1] + std::min(limit_[row + level] * whole_[level], weightLeft_[level]);
    }
  }
  const Poids restMost = mostFrom[j + 1];
  if (increase + mostFrom[j] < teacher.low) return false;
  // The tests below pass only for an increase `after` (the teacher's, once it
  // has this level's pieces) in [need, cap]: enough to reach its window with
  // the later levels' most, and to leave no more than the teachers after it
  // can take; at most its window's top, and leaving them their lowest. The
  // loops start at the first count that can reach `need` and stop past `cap`:
  // the counts they skip would all be refused, so the walk is the same.
  const Poids need = std::max(teacher.low - restMost, remaining_ - dealt_ - restMost - highAfter_[p]);
  const Poids cap = std::min(teacher.high, remaining_ - dealt_ - lowAfter_[p]);
  if (need > cap) return false;
  // A teacher that cannot open the level takes none of its pieces.
  const bool opens = levelsUsed + cost <= teacher.levelsLeft;
  const int64_t lim = opens ? static_cast<int64_t>(limit) : 0;
  const int64_t maxW = (kinds & 1u) ? lim : 0;
  const int64_t maxF = (kinds & 2u) ? std::min<int64_t>(lim, splits_ - totalFirsts_) : 0;
  const int64_t maxS = (kinds & 4u) ? std::min<int64_t>(lim, splits_ - totalSeconds_) : 0;
  const int64_t maxShares = (kinds & 6u) ? std::min(lim, 2 * splits_ - sharesUsed_) : 0;
  // The fewest pieces of weight `unit` that lift `base` to `need`.
  auto firstCount = [need](Poids base, Poids unit) -> int64_t {
    if (base >= need || unit <= 0) return 0;
    return (need - base + unit - 1) / unit;
  };
  const Poids sharesMost = equal_[j] ? maxShares * firstShare_[j]
                                     : maxF * firstShare_[j] + maxS * secondShare_[j];
  // Tries w wholes, f first and s second shares of level j (for a level of
  // equal shares, f shares of either kind and s = 0).
  auto tryPieces = [&](int64_t w, int64_t f, int64_t s, Poids after) {
    const int64_t pieces = w + f + s;
    if (pieces == 0 && required) return false;
    if (pieces > 0 && !opens) return false;
    if (after + restMost < teacher.low) return false;
    // What nextTeacher tests once the teacher has all its pieces, as soon as
    // they are known: the weight left for the teachers after it within their
    // windows, and this level's classes left within what they can take.
    const Poids left = remaining_ - dealt_ - after;
    if (left < lowAfter_[p] || left - restMost > highAfter_[p]) return false;
    const int64_t wholes = deal_.wholes[j] + w, firsts = deal_.firsts[j] + f,
                  seconds = deal_.seconds[j] + s;
    const int64_t needed = equal_[j] ? cls - wholes - firsts / 2
                                     : cls - wholes - firsts + std::max<int64_t>(0, firsts - seconds);
    if (needed > capacityAfter_[p * (kMaxLevels + 1) + j]) return false;
    deal_.wholes[j] += w;
    deal_.firsts[j] += f;
    deal_.seconds[j] += s;
    weightLeft_[j] -= after - increase;
    sharesUsed_ += f + s;
    if (!equal_[j]) {
      totalFirsts_ += f;
      totalSeconds_ += s;
    }
    // The teacher is done with level j: its term counts the teachers after it.
    const int64_t oldTerm = requiredTerm_[j], oldTotal = requiredTotal_;
    int64_t term = 0;
    const bool requiredFit = requiredTermOf(j, requiredAfter_[p * (kMaxLevels + 1) + j], term) &&
                             oldTotal - oldTerm + term <= splits_;
    requiredTerm_[j] = term;
    requiredTotal_ = oldTotal - oldTerm + term;
    // After its last level, nextTeacher checks every set.
    const bool found = requiredFit && (j + 1 == levels_ || levelSetsFitAfter(p, j)) &&
                       teacherFrom(p, j + 1, after, levelsUsed + (pieces > 0 ? cost : 0));
    requiredTerm_[j] = oldTerm;
    requiredTotal_ = oldTotal;
    deal_.wholes[j] -= w;
    deal_.firsts[j] -= f;
    deal_.seconds[j] -= s;
    weightLeft_[j] += after - increase;
    sharesUsed_ -= f + s;
    if (!equal_[j]) {
      totalFirsts_ -= f;
      totalSeconds_ -= s;
    }
    return found;
  };

  for (int64_t w = firstCount(increase + sharesMost, whole_[j]); w <= maxW; ++w) {
    const Poids afterW = increase + w * whole_[j];
    if (afterW > cap) break;
    if (deal_.wholes[j] + w > cls) break;
    if (equal_[j]) {
      // Shares of equal weight: only their number matters; two make a class.
      const int64_t maxH = std::min(maxShares, lim - w);
      for (int64_t h = firstCount(afterW, firstShare_[j]); h <= maxH; ++h) {
        const Poids after = afterW + h * firstShare_[j];
        if (after > cap) break;
        if (2 * (deal_.wholes[j] + w) + deal_.firsts[j] + h > 2 * cls) break;
        if (tryPieces(w, h, 0, after)) return true;
      }
      continue;
    }
    for (int64_t f = firstCount(afterW + maxS * secondShare_[j], firstShare_[j]); f <= maxF && w + f <= lim; ++f) {
      const Poids afterF = afterW + f * firstShare_[j];
      if (afterF > cap) break;
      if (sharesUsed_ + f > 2 * splits_) break;
      // Every split of the level takes one class, whole classes another.
      if (deal_.wholes[j] + w + deal_.firsts[j] + f > cls) break;
      for (int64_t s = firstCount(afterF, secondShare_[j]); s <= maxS && w + f + s <= lim; ++s) {
        const Poids after = afterF + s * secondShare_[j];
        if (after > cap) break;
        if (sharesUsed_ + f + s > 2 * splits_) break;
        if (deal_.wholes[j] + w + deal_.seconds[j] + s > cls) break;
        if (tryPieces(w, f, s, after)) return true;
      }
    }
  }
  return false;
}

// How many deals teacher t has alone, within its window, limits and the splits
// left, counted up to kCountedDeals or kCountSteps steps.
int64_t JointPieces::dealsOf(std::size_t t, std::size_t j, Poids increase, int64_t levelsUsed,
                             int64_t& countSteps) const {
  const Teacher& teacher = (*teachers_)[t];
  if (++countSteps > kCountSteps) return kCountedDeals;
  if (j >= levels_ || j >= kMaxLevels) return increase >= teacher.low ? 1 : 0;
  const bool current = j == 0;
  const int64_t lim = limit_[t * (kMaxLevels + 1) + j];
  const unsigned kinds = current ? teacher.kinds : 7u;
  const bool held = current && teacher.held;
  const int64_t cost = held ? 0 : 1;
  const bool required = required_[t * (kMaxLevels + 1) + j] != 0;
  const bool opens = levelsUsed + cost <= teacher.levelsLeft;
  const Poids restMost = mostFrom_[t * (kMaxLevels + 1) + j + 1];
  const int64_t maxW = (kinds & 1u) ? lim : 0;
  const int64_t maxF = (kinds & 2u) ? std::min(lim, splits_) : 0;
  const int64_t maxS = (kinds & 4u) && !equal_[j] ? std::min(lim, splits_) : 0;
  int64_t count = 0;
  for (int64_t w = 0; w <= maxW; ++w) {
    for (int64_t f = 0; f <= maxF && w + f <= lim; ++f) {
      for (int64_t s = 0; s <= maxS && w + f + s <= lim; ++s) {
        const int64_t pieces = w + f + s;
        if ((pieces == 0 && required) || (pieces > 0 && !opens)) continue;
        const Poids after = increase + w * whole_[j] + f * firstShare_[j] + s * secondShare_[j];
        if (after > teacher.high || after + restMost < teacher.low) continue;
        count += dealsOf(t, j + 1, after, levelsUsed + (pieces > 0 ? cost : 0), countSteps);
        if (count >= kCountedDeals) return kCountedDeals;
      }
    }
  }
  return count;
}

// After teacher t's pieces: the weight left must fit the windows of the
// teachers after it; after the last one every class must be dealt.
bool JointPieces::nextTeacher(std::size_t p) {
  const Poids left = remaining_ - dealt_;
  if (left < lowAfter_[p] || left > highAfter_[p]) return false;
  const std::size_t next = p + 1;
  // Each level's classes left need a piece each, and a split's missing share
  // one more: the teachers after it must be able to take that many.
  const std::size_t row = p * (kMaxLevels + 1);
  for (std::size_t j = 0; j < levels_; ++j) {
    const int64_t needed =
        equal_[j] ? classes_[j] - deal_.wholes[j] - deal_.firsts[j] / 2
                  : classes_[j] - deal_.wholes[j] - deal_.firsts[j] +
                        std::max<int64_t>(0, deal_.firsts[j] - deal_.seconds[j]);
    if (needed > capacityAfter_[row + j]) return false;
  }
  if (next == m_->teacherCount) {
    for (std::size_t j = 0; j < levels_; ++j) {
      const bool dealt = equal_[j] ? deal_.firsts[j] % 2 == 0 && deal_.wholes[j] + deal_.firsts[j] / 2 == classes_[j]
                                   : deal_.wholes[j] + deal_.firsts[j] == classes_[j] &&
                                         deal_.firsts[j] == deal_.seconds[j];
      if (!dealt) return false;
    }
    return true;
  }
  // The required pieces were checked after the last level of the teacher at
  // p, with the same counts and the same teachers still to come; so were the
  // sets of levels without the last level, each after its own last level.
  if (levels_ > 0 && !levelSetsFitAfter(p, levels_ - 1)) return false;
  // Whether the teachers from `next` on can finish depends only on the counts
  // dealt so far.
  const uint64_t k = key(next);
  if (failed(next, k)) return false;
  const bool found = teacherFrom(next, 0, 0, 0);
  if (!found) remember(next, k);
  return found;
}

std::size_t JointPieces::LinkHash::operator()(const Link& l) const {
  uint64_t h = l.next;
  for (uint64_t part : {l.teacher, static_cast<uint64_t>(l.low), static_cast<uint64_t>(l.high),
                        static_cast<uint64_t>(l.levelsLeft), l.pieces, l.kinds, l.held}) {
    h = (h ^ part) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
  }
  return static_cast<std::size_t>(h);
}

// Numbers the teachers from each position of the walk on: everything the walk
// reads from that position on, but for the counts dealt before it. The block
// (with the classes and splits left and the pooling) fixes the levels, their
// classes and limits; each teacher its limits, windows and requirements. When
// the descriptions pass kMaxSuffixes they all start again in a new
// generation, and what was kept under the old numbers no longer matches.
void JointPieces::numberLastLink(std::size_t b, std::size_t inBlock, bool pooled) {
  if (suffixNumbers_.size() + m_->teacherCount + 1 > kMaxSuffixes) {
    suffixNumbers_.clear();
    dealCounts_.clear();
    keptCount_ = 0;
    if (++generation_ == 0) {
      std::fill(failed_.begin(), failed_.end(), Failed{});
      generation_ = 1;
    }
  }
  Link last;
  last.teacher = ~uint64_t{0};
  last.low = static_cast<Poids>(b);
  last.high = static_cast<Poids>(inBlock);
  last.levelsLeft = splits_;
  last.pieces = pooled ? 1 : 0;
  suffixOf_[m_->teacherCount] = number(last);
}

JointPieces::Link JointPieces::linkOf(std::size_t t, uint32_t next) const {
  const Teacher& teacher = (*teachers_)[t];
  Link link;
  link.next = next;
  link.teacher = t;
  link.low = teacher.low;
  link.high = teacher.high;
  link.levelsLeft = teacher.levelsLeft;
  link.pieces = teacher.pieces;
  link.kinds = teacher.kinds;
  link.held = teacher.held ? 1 : 0;
  return link;
}

uint32_t JointPieces::number(const Link& link) {
  return suffixNumbers_.try_emplace(link, static_cast<uint32_t>(suffixNumbers_.size() + 1)).first->second;
}

void JointPieces::describeSuffixes() {
  for (std::size_t p = m_->teacherCount; p-- > 0;) suffixOf_[p] = number(linkOf(order_[p], suffixOf_[p + 1]));
}

// The counts dealt so far, reduced to what decides whether the teachers from
// position t on can finish: for a level of unequal shares, its classes taken
// by a whole or a first share and its second shares less its first shares;
// for a level of equal shares, its wholes twice plus its shares; and the first
// shares and all shares dealt. Every test of the walk and of its end reads
// the counts only through these, so counts with the same key finish alike.
uint64_t JointPieces::key(std::size_t t) const {
  uint64_t k = static_cast<uint64_t>(t);
  k = (k << 3) | static_cast<uint64_t>(totalFirsts_);
  k = (k << 4) | static_cast<uint64_t>(sharesUsed_);
  for (std::size_t j = 0; j < levels_; ++j) {
    if (equal_[j]) {
      k = (k << 10) | static_cast<uint64_t>(2 * deal_.wholes[j] + deal_.firsts[j]);
    } else {
      k = (k << 5) | static_cast<uint64_t>(deal_.wholes[j] + deal_.firsts[j]);
      k = (k << 5) | static_cast<uint64_t>(deal_.seconds[j] - deal_.firsts[j] + kMaxSplits);
    }
  }
  return k;
}

std::size_t JointPieces::homeOf(uint32_t suffix, uint64_t key) const {
  return static_cast<std::size_t>(((key ^ (uint64_t{suffix} << 40)) * 0x9E3779B97F4A7C15ull) >> 48) &
         (failed_.size() - 1);
}

bool JointPieces::failed(std::size_t p, uint64_t key) const {
  const uint32_t suffix = suffixOf_[p];
  const std::size_t mask = failed_.size() - 1;
  std::size_t slot = homeOf(suffix, key);
  for (std::size_t probe = 0; probe < 8; ++probe, slot = (slot + 1) & mask) {
    const Failed& entry = failed_[slot];
    if (entry.generation != generation_) continue;
    if (entry.counts == key && entry.suffix == suffix) return true;
  }
  return false;
}

// Remembers a failed count.
void JointPieces::remember(std::size_t p, uint64_t key) {
  if (failed_.size() < kSlots && 2 * (keptCount_ + 1) > failed_.size()) {
    std::vector<Failed> old = std::move(failed_);
    failed_.assign(2 * old.size(), Failed{});
    keptCount_ = 0;
    for (const Failed& entry : old) {
      if (entry.generation == generation_) place(entry);
    }
  }
  place(Failed{key, suffixOf_[p], generation_});
}

// A full neighbourhood gives up its first slot: the walk only repeats work then.
void JointPieces::place(const Failed& entry) {
  const std::size_t mask = failed_.size() - 1;
  const std::size_t home = homeOf(entry.suffix, entry.counts);
  std::size_t slot = home;
  for (std::size_t probe = 0; probe < 8; ++probe, slot = (slot + 1) & mask) {
    if (failed_[slot].generation != generation_) break;
  }
  if (failed_[slot].generation == generation_) {
    slot = home;
  } else {
    ++keptCount_;
  }
  failed_[slot] = entry;
}

}  // namespace velmora
