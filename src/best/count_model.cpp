/*
 * Turns a prepared solver state into a model of counts. Consecutive classes of one level become a
 * block holding the distinct weights its pieces can have, and the teachers' limits are copied with
 * avoided and required levels re-indexed by block. The blocks are therefore built before the
 * teachers. The level helpers then turn a number of split classes into piece totals, and a
 * teacher's counts into a load or a number of certain shares.
 */
#include "count_model.hpp"

#include <algorithm>
#include <map>

namespace velmora::best {

// The load stays the same however many classes are split: 5 classes of weight 3 with 2 splits give
// 3 wholes, 2 small and 2 large shares, and 3*3 + 2*1 + 2*2 = 15 = 5*3.
void CountLevel::kindTotals(int64_t splits, int64_t totals[kMaxKinds]) const {
  totals[0] = totals[1] = totals[2] = 0;
  switch (form) {
    case PieceForm::kWholeSmallLarge:
      totals[0] = classes - splits;
      totals[1] = totals[2] = splits;
      break;
    case PieceForm::kWholeHalf:
      totals[0] = classes - splits;
      totals[1] = 2 * splits;
      break;
    case PieceForm::kOneZero:
      // Every class leaves one piece of weight 1 (whole or large share).
      totals[0] = classes;
      totals[1] = splits;
      break;
    case PieceForm::kZero:
      // A split class leaves two pieces instead of one, all of the same kind.
      totals[0] = classes + splits;
      break;
  }
}

int64_t CountLevel::sharePieces(const int64_t counts[kMaxKinds]) const {
  switch (form) {
    case PieceForm::kWholeSmallLarge: return counts[1] + counts[2];
    case PieceForm::kWholeHalf:
    // At weight 1 only the pieces of weight 0 are surely shares; one of weight 1 may be a whole
    // class.
    case PieceForm::kOneZero: return counts[1];
    case PieceForm::kZero: return 0;
  }
  return 0;
}

Poids CountModel::takeLoad(std::size_t b, const Take& take) const {
  const CountLevel& level = levels[b];
  Poids load = 0;
  for (int k = 0; k < level.kinds; ++k) load += take.count[k] * level.kindWeight[k];
  return load;
}

// On false the model may be partly filled, so use it only on true.
bool buildCountModel(const SolverState& state, CountModel& model) {
  model = CountModel{};
  std::vector<std::size_t> blockOf(state.levels.size(), 0);
  for (std::size_t c = 0; c < state.classes.size(); ++c) {
    const Class& cls = state.classes[c];
    if (cls.Poids < 0 || cls.Poids > kMostCountedWeight) return false;
    // Classes of a level must be adjacent and weigh the same: a change of level opens a block, and
    // its first class sets the weight.
    if (c == 0 || state.classes[c - 1].level != cls.level) {
      CountLevel level;
      level.id = cls.level;
      level.firstClass = c;
      level.weight = cls.Poids;
      const Poids w = cls.Poids;
      if (w == 0) {
        level.form = PieceForm::kZero;
        level.kinds = 1;
        level.kindWeight[0] = 0;
      } else if (w == 1) {
        level.form = PieceForm::kOneZero;
        level.kinds = 2;
        level.kindWeight[0] = 1;
        level.kindWeight[1] = 0;
      } else if (w % 2 == 0) {
        level.form = PieceForm::kWholeHalf;
        level.kinds = 2;
        level.kindWeight[0] = w;
        level.kindWeight[1] = w / 2;
      } else {
        level.form = PieceForm::kWholeSmallLarge;
        level.kinds = 3;
        level.kindWeight[0] = w;
        // Integer division rounds down, so weight 5 gives shares of 2 and 3.
        level.kindWeight[1] = w / 2;
        level.kindWeight[2] = w - w / 2;
      }
      blockOf[cls.level] = model.levels.size();
      model.levels.push_back(level);
    }
    ++model.levels.back().classes;
  }

  const std::size_t blocks = model.levels.size();
  std::map<std::string, std::size_t> lastOfName;
  // Later teachers overwrite earlier ones of the same name, so this pass must finish before
  // `shown` is set.
  for (std::size_t t = 0; t < state.teachers.size(); ++t) lastOfName[state.teachers[t].Name] = t;
  for (std::size_t t = 0; t < state.teachers.size(); ++t) {
    const Teacher& teacher = state.teachers[t];
    CountTeacher counted;
    counted.minLoad = teacher.MinPoids;
    counted.maxLoad = teacher.MaxPoids;
    counted.maxLevels = teacher.MaxNiv;
    counted.maxPerLevel = teacher.MaxClassesPerLvl;
    counted.neverSatisfied = teacher.requisWithoutClasses;
    counted.shown = lastOfName[teacher.Name] == t;
    counted.avoided.assign(blocks, 0);
    counted.required.assign(blocks, 0);
    for (LevelId id = 0; id < state.levels.size(); ++id) {
      if (teacher.evites[id]) counted.avoided[blockOf[id]] = 1;
    }
    for (LevelId id : teacher.requisLevels) counted.required[blockOf[id]] = 1;
    counted.anyRequired = !teacher.requisLevels.empty();
    model.teachers.push_back(std::move(counted));
  }
  model.maxShared = state.maxShared;
  return true;
}

}  // namespace velmora::best
