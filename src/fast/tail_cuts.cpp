// The proofs that a subtree of the tail (the classes of negative weight, last
// in class order) holds no acceptable allocation, and the test at a node of
// the head that the tail's weight can still come off the loads. The tail
// only lowers loads, so a load below its minimum or a required level whose
// classes are all placed is lost for good.
#include <algorithm>

#include "search_walk.hpp"

namespace velmora::fast_walk {

// Necessary conditions for an acceptable allocation below tail node k (in
// tail block tb). Each is sound because the tail never raises a load and a
// teacher can take a piece of a level only within its level limits.
bool FastSearch::tailMayComplete(std::size_t k, std::size_t tb) {
  const LevelBlock& block = m_.tailBlocks[tb];
  const int64_t inBlock = static_cast<int64_t>(block.start + block.count - k);
  const Poids need = -m_.tailWeightFrom[k - m_.classCount];  // weight that must come off loads
  Poids absorb = 0;
  int64_t blockPieces = 0;
  for (std::size_t t = 0; t < n_; ++t) {
    const Teacher& teacher = s_.teachers[t];
    const Poids load = s_.teacherPoids[t];
    // A load below the minimum can only fall further.
    if (load < teacher.MinPoids) return false;
    // A required level whose classes are all placed is lost for good; the
    // others each need one more level.
    int64_t levelsNeeded = 0;
    for (LevelId required : teacher.requisLevels) {
      if (levelCount(t, required) > 0) continue;
      if (levelEnd_[required] <= k) return false;
      ++levelsNeeded;
    }
    const int64_t levelsLeft = teacher.MaxNiv - s_.teacherLevelsHeld[t];
    if (levelsNeeded > levelsLeft) return false;

    // What the teacher can still take: its decrease is at most that, and at
    // most what keeps it at its minimum; together they must take `need`.
    const Poids cap = tailTakeable(t, tb, inBlock, levelsLeft);
    absorb += teacher.MinPoids <= load - cap ? cap : load - teacher.MinPoids;

    // Pieces of this block it can take: a teacher that can take a share can
    // take the whole class (the whole is the lowest piece), so each class
    // left needs one piece, whole or share, of its own.
    const int64_t count = levelCount(t, block.level);
    if (!teacher.evites[block.level] && load + block.weight <= teacher.MaxPoids &&
        (count > 0 || levelsLeft > 0)) {
      blockPieces += std::max<int64_t>(0, std::min(inBlock, teacher.MaxClassesPerLvl - count));
    }
  }
  return absorb >= need && blockPieces >= inBlock;
}

// Most weight (as a positive amount) teacher t can take from the `inBlock`
// classes left in tail block tb and the whole blocks after it, within its
// avoided levels, classes per level, levels left and first-piece weight test.
Poids FastSearch::tailTakeable(std::size_t t, std::size_t tb, int64_t inBlock,
                               int64_t levelsLeft) const {
  const Teacher& teacher = s_.teachers[t];
  const Poids load = s_.teacherPoids[t];
  Poids cap = 0;
  for (std::size_t b = tb; b < m_.tailBlocks.size(); ++b) {
    const LevelBlock& block = m_.tailBlocks[b];
    const int64_t count = levelCount(t, block.level);
    if (teacher.evites[block.level] || load + block.weight > teacher.MaxPoids) continue;
    if (count == 0 && levelsLeft <= 0) continue;
    const int64_t left = b == tb ? inBlock : static_cast<int64_t>(block.count);
    cap += std::max<int64_t>(0, std::min(left, teacher.MaxClassesPerLvl - count)) * -block.weight;
  }
  return cap;
}

// At a node of the head: whether the whole tail's weight can come off loads
// that end the head at most at `headLoadBound` and must stay at their
// minimums, each teacher taking at most its share of the tail.
bool FastSearch::tailAbsorbable(const Poids* headLoadBound) const {
  const Poids need = -m_.tailWeightFrom[0];
  Poids absorb = 0;
  for (std::size_t t = 0; t < n_; ++t) {
    const Poids bound = headLoadBound[t];
    const Poids minimum = s_.teachers[t].MinPoids;
    if (minimum > bound) return false;
    absorb += minimum <= bound - tailCap_[t] ? tailCap_[t] : bound - minimum;
  }
  return absorb >= need;
}

}  // namespace velmora::fast_walk
