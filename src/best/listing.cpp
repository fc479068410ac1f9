/*
 * Lists allocations by depth-first backtracking over the classes in order, giving each one a whole
 * placement first and then a split between two teachers. Each step writes its placement and
 * running totals into the shared SolverState, recurses, then takes them back in reverse. Once
 * every class is placed, validate() has the last word before the callback sees the state. The
 * criteria are read from those same running totals, so they describe an allocation only while the
 * state still holds it, as it does during the callback.
 */
#include "listing.hpp"

#include <map>

namespace velmora::best {

namespace {

// The search's per-placement tests and steps, as the literal search makes them.
class Lister {
 public:
  Lister(SolverState& s, Watch& watch, const std::function<bool(SolverState&)>& accepted)
      : s_(s), watch_(watch), accepted_(accepted), options_(s.classes.size(), 0) {
    // With no class below weight 0 every limit only grows along a walk, so
    // reordering the alike classes of a level keeps an allocation valid, and
    // the first ordering the search meets of any allocation is the one whose
    // options never decrease within a level. The walk skips the others.
    alikeInOrder_ = true;
    for (const Class& c : s.classes) alikeInOrder_ = alikeInOrder_ && c.Poids >= 0;
  }

  // Returns false only to stop the whole listing; a dead end returns true so that the caller tries
  // its next option. The undo comes before the test of that result, so the state is restored even
  // when the walk is cut.
  bool walk(std::size_t idx) {
    if (watch_.cut()) return false;
    if (idx == s_.classes.size()) {
      if (s_.validate()) return accepted_(s_);
      return true;
    }
    const LevelId level = s_.classes[idx].level;
    const Poids weight = s_.classes[idx].Poids;
    const std::size_t n = s_.teachers.size();
    // Equal options stay allowed. With n = 3, if the previous class of the level was split (0, 2),
    // its option is 3 + 0·3 + 2 = 5: no whole placement is tried here, and splits resume at (0,
    // 2).
    const std::size_t firstOption =
        alikeInOrder_ && idx > 0 && s_.classes[idx - 1].level == level ? options_[idx - 1] : 0;
    for (std::size_t t = firstOption; t < n; ++t) {
      if (!fits(t, weight) || s_.teachers[t].evites[level] || !roomAt(t, level)) continue;
      s_.assignments[idx] = ClassAssignment{false, static_cast<int64_t>(t), weight, 0, 0};
      options_[idx] = t;
      hold(t, level, weight, +1);
      const bool going = walk(idx + 1);
      hold(t, level, weight, -1);
      s_.assignments[idx] = ClassAssignment{};
      if (!going) return false;
    }
    if (s_.currentShared >= s_.maxShared) return true;
    // A weight of 7 gives shares 3 and 4, so (t1, t2) and (t2, t1) differ and both are tried. A
    // weight of 8 gives 4 and 4, where the swapped pair would repeat the same allocation.
    const Poids p1 = weight / 2, p2 = weight - p1;
    for (std::size_t t1 = 0; t1 < n; ++t1) {
      for (std::size_t t2 = 0; t2 < n; ++t2) {
        if (t1 == t2 || (p1 == p2 && t1 > t2)) continue;
        if (n + t1 * n + t2 < firstOption) continue;
        if (!fits(t1, p1) || !fits(t2, p2)) continue;
        if (s_.teachers[t1].evites[level] || s_.teachers[t2].evites[level]) continue;
        // The two teachers differ, so both can be tested before either share is held.
        if (s_.levelCount(t1, level) >= s_.teachers[t1].MaxClassesPerLvl ||
            s_.levelCount(t2, level) >= s_.teachers[t2].MaxClassesPerLvl) {
          continue;
        }
        if (!mayHold(t1, level) || !mayHold(t2, level)) continue;
        s_.assignments[idx] =
            ClassAssignment{true, static_cast<int64_t>(t1), p1, static_cast<int64_t>(t2), p2};
        options_[idx] = n + t1 * n + t2;
        hold(t1, level, p1, +1);
        hold(t2, level, p2, +1);
        ++s_.currentShared;
        const bool going = walk(idx + 1);
        --s_.currentShared;
        hold(t2, level, p2, -1);
        hold(t1, level, p1, -1);
        s_.assignments[idx] = ClassAssignment{};
        if (!going) return false;
      }
    }
    return true;
  }

 private:
  bool fits(std::size_t t, Poids w) const {
    Poids load;
    if (__builtin_add_overflow(s_.teacherPoids[t], w, &load)) return false;
    return load <= s_.teachers[t].MaxPoids;
  }
  // A level the teacher already holds takes up no new place under MaxNiv.
  bool mayHold(std::size_t t, LevelId level) const {
    return s_.levelCount(t, level) > 0 || s_.teacherLevelsHeld[t] < s_.teachers[t].MaxNiv;
  }
  bool roomAt(std::size_t t, LevelId level) const {
    return s_.levelCount(t, level) < s_.teachers[t].MaxClassesPerLvl && mayHold(t, level);
  }
  // The count changes inside the conditions, and the number of levels held moves only when a count
  // leaves or returns to 0. Pieces of weight 0 therefore still count.
  void hold(std::size_t t, LevelId level, Poids w, int sign) {
    s_.teacherPoids[t] += sign * w;
    int64_t& count = s_.teacherLevelCount[t * s_.levels.size() + level];
    if (sign > 0 && count++ == 0) ++s_.teacherLevelsHeld[t];
    if (sign < 0 && --count == 0) --s_.teacherLevelsHeld[t];
  }

  SolverState& s_;
  Watch& watch_;
  const std::function<bool(SolverState&)>& accepted_;
  // Entries are not cleared on the way back, as only the previous class's is read, and it was set
  // just before the descent.
  std::vector<std::size_t> options_;  // per class: the option number it was given
  bool alikeInOrder_ = false;
};

}  // namespace

bool listAllocations(SolverState& state, Watch& watch, const std::function<bool(SolverState&)>& accepted) {
  Lister lister(state, watch, accepted);
  return lister.walk(0);
}

CriteriaValues criteriaOfState(const SolverState& state) {
  CriteriaValues values{};
  values[static_cast<std::size_t>(Criterion::kPartages)] = state.currentShared;
  // Among teachers sharing a name, the last index wins: for names A, B, A, index 0 is skipped
  // below.
  std::map<std::string, std::size_t> lastOfName;
  for (std::size_t t = 0; t < state.teachers.size(); ++t) lastOfName[state.teachers[t].Name] = t;
  // -1 means no teacher has been counted yet.
  int64_t low = -1, high = -1;
  for (std::size_t t = 0; t < state.teachers.size(); ++t) {
    if (lastOfName[state.teachers[t].Name] != t) continue;  // not the one a record shows
    const Poids minLoad = state.teachers[t].MinPoids;
    values[static_cast<std::size_t>(Criterion::kPreparations)] += state.teacherLevelsHeld[t];
    if (state.teacherPoids[t] > minLoad) ++values[static_cast<std::size_t>(Criterion::kProfsHsa)];
    const int64_t overtime = overtimeOf(state.teacherPoids[t], minLoad);
    low = low < 0 ? overtime : std::min(low, overtime);
    high = std::max(high, overtime);
  }
  if (high >= 0) {
    values[static_cast<std::size_t>(Criterion::kHsaMax)] = high;
    values[static_cast<std::size_t>(Criterion::kEcartHsa)] = overtimeOf(high, low);
  }
  return values;
}

}  // namespace velmora::best
