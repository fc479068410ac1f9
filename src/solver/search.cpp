// The literal depth-first search: each class in turn goes whole to one
// teacher, or is split between two, in a fixed order of options, with every
// change undone before the next option. It is the reference that any faster
// search must agree with, so it stays plain.
#include <cstddef>

#include "model.hpp"

namespace velmora {

namespace {

// The weight test: the teacher's load plus w stays within MaxPoids. The sum is
// checked: a load that would leave the int64 range fails the test (upward it
// is above MaxPoids anyway; downward only absurd negative hours get there), so
// loads always stay representable and every subtraction on the way back
// restores them exactly.
bool fitsLoad(const SolverState& s, std::size_t t, Poids w) {
  Poids load;
  if (__builtin_add_overflow(s.teacherPoids[t], w, &load)) return false;
  return load <= s.teachers[t].MaxPoids;
}

// The new-level test: the teacher already holds the level, or may take one more.
bool mayHoldLevel(const SolverState& s, std::size_t t, LevelId level) {
  return s.levelCount(t, level) > 0 || s.teacherLevelsHeld[t] < s.teachers[t].MaxNiv;
}

void raiseLevel(SolverState& s, std::size_t t, LevelId level) {
  if (s.teacherLevelCount[t * s.levels.size() + level]++ == 0) ++s.teacherLevelsHeld[t];
}

void lowerLevel(SolverState& s, std::size_t t, LevelId level) {
  if (--s.teacherLevelCount[t * s.levels.size() + level] == 0) --s.teacherLevelsHeld[t];
}

}  // namespace

// Recursion depth is the number of classes plus one; requestSizeFault caps the
// classes at kMaxClasses, so at most 1,001 frames. The frame holds a handful of
// integers only, which keeps that depth well inside a 1 MiB thread stack.
void SolverState::backtrack(int64_t classIdx) {
  ++backtrackCalls;
  if (mustUnwind()) return;
  const std::size_t idx = static_cast<std::size_t>(classIdx);
  if (idx == classes.size()) {
    if (validate()) addSolution();
    return;
  }

  const LevelId level = classes[idx].level;
  const Poids weight = classes[idx].Poids;
  const std::size_t n = teachers.size();
  ClassAssignment& placement = assignments[idx];

  // Whole placements, teacher by teacher.
  for (std::size_t t = 0; t < n; ++t) {
    if (!fitsLoad(*this, t, weight)) continue;
    if (teachers[t].evites[level]) continue;
    if (levelCount(t, level) >= teachers[t].MaxClassesPerLvl) continue;
    if (!mayHoldLevel(*this, t, level)) continue;

    placement = ClassAssignment{false, static_cast<int64_t>(t), weight, 0, 0};
    teacherPoids[t] += weight;
    raiseLevel(*this, t, level);

    backtrack(classIdx + 1);

    lowerLevel(*this, t, level);
    teacherPoids[t] -= weight;
    placement = ClassAssignment{};
    if (tooMany || halted) return;
  }

  // The split bound counts the classes already split: tested once per class.
  if (currentShared >= maxShared) return;

  // The first teacher takes the truncated half, the second the rest: weight 7
  // gives 3 and 4, weight 1 gives 0 and 1 (the teacher of the 0 share still
  // holds a class of the level). Halving cannot overflow.
  const Poids p1 = weight / 2;
  const Poids p2 = weight - p1;

  for (std::size_t t1 = 0; t1 < n; ++t1) {
    for (std::size_t t2 = 0; t2 < n; ++t2) {
      if (t1 == t2) continue;
      // Equal halves: each pair once, the lower index first.
      if (p1 == p2 && t1 > t2) continue;
      if (!fitsLoad(*this, t1, p1)) continue;
      if (!fitsLoad(*this, t2, p2)) continue;
      if (teachers[t1].evites[level] || teachers[t2].evites[level]) continue;
      if (levelCount(t1, level) >= teachers[t1].MaxClassesPerLvl ||
          levelCount(t2, level) >= teachers[t2].MaxClassesPerLvl) {
        continue;
      }
      if (!mayHoldLevel(*this, t1, level)) continue;
      if (!mayHoldLevel(*this, t2, level)) continue;

      placement = ClassAssignment{true, static_cast<int64_t>(t1), p1, static_cast<int64_t>(t2), p2};
      teacherPoids[t1] += p1;
      raiseLevel(*this, t1, level);
      teacherPoids[t2] += p2;
      raiseLevel(*this, t2, level);
      ++currentShared;

      backtrack(classIdx + 1);

      --currentShared;
      lowerLevel(*this, t2, level);
      teacherPoids[t2] -= p2;
      lowerLevel(*this, t1, level);
      teacherPoids[t1] -= p1;
      placement = ClassAssignment{};
      if (tooMany || halted) return;
    }
  }
}

}  // namespace velmora
