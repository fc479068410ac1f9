#include "first_met.hpp"

#include <algorithm>

namespace velmora::best {

namespace {

// The wholes of a level where whole classes and shares can weigh the same
// (weight 1: a whole and a large share; weight 0: every piece). Of each
// teacher's alike pieces, `atMost[t]` may stand at share ends and `ends`
// must: giving the earlier teachers as many wholes as possible makes the
// sorted wholes, which come first in the search's order, smallest. Returns
// each teacher's pieces at share ends.
std::vector<int64_t> mostWholesFirst(const std::vector<int64_t>& atMost, int64_t ends) {
  const std::size_t n = atMost.size();
  std::vector<int64_t> laterRoom(n + 1, 0);
  for (std::size_t t = n; t-- > 0;) laterRoom[t] = laterRoom[t + 1] + std::max<int64_t>(atMost[t], 0);
  std::vector<int64_t> atEnds(n, 0);
  int64_t needed = ends;
  for (std::size_t t = 0; t < n; ++t) {
    atEnds[t] = std::max<int64_t>(0, needed - laterRoom[t + 1]);
    needed -= atEnds[t];
  }
  return atEnds;
}

// The split classes of a level, as (first teacher, second teacher) pairs:
// repeatedly the smallest pair after which the rest can still be paired,
// that is, no teacher keeps more share pieces than splits are left. With
// distinct halves t1 takes a small share (from `small`) and t2 a large one
// (from `large`); with equal halves both come from `small`, the lower
// teacher first, as the search tries each two teachers once.
void pairShares(std::vector<int64_t> small, std::vector<int64_t> large, bool equalHalves, int64_t splits,
                std::vector<std::pair<std::size_t, std::size_t>>& pairs) {
  const std::size_t n = small.size();
  std::vector<int64_t>& second = equalHalves ? small : large;
  for (int64_t left = splits; left > 0; --left) {
    bool placed = false;
    for (std::size_t t1 = 0; t1 < n && !placed; ++t1) {
      if (small[t1] == 0) continue;
      for (std::size_t t2 = equalHalves ? t1 + 1 : 0; t2 < n && !placed; ++t2) {
        if (t2 == t1 || second[t2] == 0) continue;
        --small[t1];
        --second[t2];
        bool fits = true;
        for (std::size_t t = 0; t < n && fits; ++t) {
          fits = small[t] + (equalHalves ? 0 : large[t]) <= left - 1;
        }
        if (fits) {
          pairs.emplace_back(t1, t2);
          placed = true;
        } else {
          ++small[t1];
          ++second[t2];
        }
      }
    }
    if (!placed) return;  // not reached for counts the walk accepted
  }
}

}  // namespace

std::vector<ClassAssignment> firstPlacements(const CountModel& model, const CountedAllocation& allocation,
                                             std::size_t classCount) {
  std::vector<ClassAssignment> placements(classCount);
  const std::size_t n = model.teachers.size();
  const std::size_t blocks = model.levels.size();
  for (std::size_t b = 0; b < blocks; ++b) {
    const CountLevel& level = model.levels[b];
    const int64_t k = allocation.splits[b];
    std::vector<int64_t> wholes(n), first(n), second(n);
    for (std::size_t t = 0; t < n; ++t) {
      const Take& take = allocation.takes[t * blocks + b];
      wholes[t] = take.count[0];
      first[t] = take.count[1];
      second[t] = take.count[2];
    }
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    switch (level.form) {
      case PieceForm::kWholeSmallLarge:
        pairShares(first, second, false, k, pairs);
        break;
      case PieceForm::kWholeHalf:
        pairShares(first, {}, true, k, pairs);
        break;
      case PieceForm::kOneZero: {
        // Pieces of weight 1 beside the teacher's own small shares.
        std::vector<int64_t> room(n);
        for (std::size_t t = 0; t < n; ++t) room[t] = std::min(wholes[t], k - first[t]);
        const std::vector<int64_t> large = mostWholesFirst(room, k);
        for (std::size_t t = 0; t < n; ++t) wholes[t] -= large[t];
        pairShares(first, large, false, k, pairs);
        break;
      }
      case PieceForm::kZero: {
        std::vector<int64_t> room(n);
        for (std::size_t t = 0; t < n; ++t) room[t] = std::min(wholes[t], k);
        const std::vector<int64_t> ends = mostWholesFirst(room, 2 * k);
        for (std::size_t t = 0; t < n; ++t) wholes[t] -= ends[t];
        pairShares(ends, {}, true, k, pairs);
        break;
      }
    }
    std::size_t c = level.firstClass;
    for (std::size_t t = 0; t < n; ++t) {
      for (int64_t i = 0; i < wholes[t]; ++i) {
        placements[c++] = ClassAssignment{false, static_cast<int64_t>(t), level.weight, 0, 0};
      }
    }
    const Poids p1 = level.weight / 2, p2 = level.weight - p1;
    for (const auto& [t1, t2] : pairs) {
      placements[c++] = ClassAssignment{true, static_cast<int64_t>(t1), p1, static_cast<int64_t>(t2), p2};
    }
  }
  return placements;
}

std::vector<uint32_t> searchOrderKey(const std::vector<ClassAssignment>& placements, std::size_t teachers) {
  std::vector<uint32_t> key;
  key.reserve(placements.size());
  const auto n = static_cast<uint32_t>(teachers);
  for (const ClassAssignment& a : placements) {
    const auto t1 = static_cast<uint32_t>(a.T1), t2 = static_cast<uint32_t>(a.T2);
    key.push_back(a.Shared ? n + t1 * n + t2 : t1);
  }
  return key;
}

Solution recordOf(SolverState& state, const std::vector<ClassAssignment>& placements) {
  const std::size_t levels = state.levels.size();
  auto hold = [&](int64_t t, LevelId level, Poids weight, int sign) {
    const auto teacher = static_cast<std::size_t>(t);
    state.teacherPoids[teacher] += sign * weight;
    int64_t& count = state.teacherLevelCount[teacher * levels + level];
    if (sign > 0 && count++ == 0) ++state.teacherLevelsHeld[teacher];
    if (sign < 0 && --count == 0) --state.teacherLevelsHeld[teacher];
  };
  auto place = [&](int sign) {
    for (std::size_t c = 0; c < placements.size(); ++c) {
      const ClassAssignment& a = placements[c];
      const LevelId level = state.classes[c].level;
      hold(a.T1, level, a.P1, sign);
      if (a.Shared) {
        hold(a.T2, level, a.P2, sign);
        state.currentShared += sign;
      }
    }
  };
  place(+1);
  state.assignments = placements;
  state.solutions.clear();
  state.addSolution();
  Solution record = std::move(state.solutions.front());
  state.solutions.clear();
  place(-1);
  state.assignments.assign(placements.size(), ClassAssignment{});
  return record;
}

}  // namespace velmora::best
