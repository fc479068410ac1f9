// Allocations as counts. At one level all classes are alike, so what tells two
// allocations apart is, per teacher and level, how many pieces of each weight
// the teacher holds (whole classes, small shares, large shares). Every limit
// of the search and every ranking criterion is a function of those counts, so
// counting and ranking work on them and never on concrete placements.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model.hpp"

namespace velmora::best {

// What the weights of a level's pieces let the signature tell apart.
enum class PieceForm {
  kWholeSmallLarge,  // odd weight ≥ 3: whole w, small share w/2, large share w − w/2
  kWholeHalf,        // even weight ≥ 2: whole w, two equal shares w/2
  kOneZero,          // weight 1: a whole and a large share both weigh 1, a small share 0
  kZero,             // weight 0: every piece weighs 0
};

constexpr int kMaxKinds = 3;

// One level with classes, as a block of alike classes in class order.
struct CountLevel {
  LevelId id = 0;          // in SolverState::levels
  std::size_t firstClass;  // index of its first class in SolverState::classes
  int64_t classes = 0;
  Poids weight = 0;
  PieceForm form = PieceForm::kWholeHalf;
  int kinds = 0;                    // distinct piece weights
  Poids kindWeight[kMaxKinds] = {};  // kind 0 is what a whole class weighs

  // Pieces of each kind in an allocation that splits `splits` of the classes.
  void kindTotals(int64_t splits, int64_t totals[kMaxKinds]) const;
  // Of a teacher's pieces at this level, those that must be shares of
  // distinct classes, each paired with another teacher: at most `splits`.
  int64_t sharePieces(const int64_t counts[kMaxKinds]) const;
};

// What one teacher holds at one level: pieces per kind. The teacher's part of
// the allocation's signature at that level.
struct Take {
  int64_t count[kMaxKinds] = {0, 0, 0};
  int64_t pieces() const { return count[0] + count[1] + count[2]; }
  bool operator==(const Take& o) const {
    return count[0] == o.count[0] && count[1] == o.count[1] && count[2] == o.count[2];
  }
};

// A whole allocation as counts: per level the number of split classes, and
// takes[t * levels + b] for teacher t at level block b.
struct CountedAllocation {
  std::vector<int64_t> splits;
  std::vector<Take> takes;
};

struct CountTeacher {
  Poids minLoad = 0;
  Poids maxLoad = 0;
  int64_t maxLevels = 0;
  int64_t maxPerLevel = 0;
  bool neverSatisfied = false;  // requires a level that has no class
  bool shown = true;            // the last teacher of its name: the one a record shows
  bool anyRequired = false;     // some level with classes is required
  std::vector<char> avoided;    // per level block
  std::vector<char> required;   // per level block
};

struct CountModel {
  std::vector<CountLevel> levels;  // level blocks in class order
  std::vector<CountTeacher> teachers;
  int64_t maxShared = 0;

  // Load of a teacher holding `take` at level block b.
  Poids takeLoad(std::size_t b, const Take& take) const;
};

// Class weights the count model takes: loads of up to 1,000 classes stay far
// inside int64. Requests beyond (negative or absurd hours) are ranked by
// listing instead.
constexpr Poids kMostCountedWeight = Poids{1} << 40;

// Builds the model from a prepared state; false when a class weight is outside
// [0, kMostCountedWeight].
bool buildCountModel(const SolverState& state, CountModel& model);

}  // namespace velmora::best
