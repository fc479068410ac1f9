// The fast search's flat view of a prepared state: the classes grouped into
// level blocks, the teachers' limits clamped to the ranges that can matter,
// and the groups of teachers whose limits are identical. Built once per solve;
// read-only during the search.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "model.hpp"

namespace velmora {

// The classes of one level: alike and contiguous in class order. Blocks come
// in class order, so their weights never increase.
struct LevelBlock {
  LevelId level = 0;
  Poids weight = 0;
  Poids firstShare = 0;   // weight / 2: what the first teacher of a split takes
  Poids secondShare = 0;  // weight − firstShare
  std::size_t start = 0;  // index of the block's first class
  std::size_t count = 0;
};

// The classes are cut in two parts. The head holds the classes of weight 0 or
// more, where loads only grow: `blocks`, `classCount`, `weightFrom` and the
// per-teacher limits below describe the head alone, and every table and cut
// built on them reasons about the head's weight. The tail holds the classes
// of negative weight, which come last in class order and only lower loads.
// Since the tail never raises a load, a final load at or above a minimum needs
// the load after the head at or above it too, so every necessary condition on
// the head alone stays necessary with the tail after it.
struct FastModel {
  std::size_t teacherCount = 0;
  std::size_t classCount = 0;  // classes in the head
  std::vector<LevelBlock> blocks;
  std::vector<std::size_t> blockOf;  // per class: its block
  std::vector<Poids> weightFrom;     // per class index k (and classCount): weight of classes k..

  // Per teacher, the limits clamped to the ranges where they still decide
  // something: minLoad to [0, total weight + 1], maxLoad to [−1, total
  // weight], maxLevels to the number of blocks, maxPerLevel to the largest
  // block.
  std::vector<Poids> minLoad;
  std::vector<Poids> maxLoad;
  std::vector<int64_t> maxLevels;
  std::vector<int64_t> maxPerLevel;
  std::vector<char> mayTake;   // [teacher * blocks + block]: not avoided, and MaxPoids ≥ 0
  std::vector<char> mustHold;  // [teacher * blocks + block]: the block's level is required
  bool requiredLevelWithoutClasses = false;  // some teacher can never be accepted

  int64_t maxSplits = 0;  // maxShared clamped to [0, classCount]; 0 with fewer than two teachers

  // The tail: blocks of negative weight, numbered after the head's, their
  // starts counted over all classes.
  std::vector<LevelBlock> tailBlocks;
  std::size_t allClasses = 0;            // head and tail
  std::vector<Poids> tailWeightFrom;     // per class index k ≥ classCount (and allClasses),
                                         // offset by classCount: weight of classes k.. (≤ 0)
  int64_t allSplits = 0;  // maxShared clamped to [0, allClasses]; 0 with fewer than two teachers
  std::vector<int64_t> levelCap;  // per teacher: MaxNiv clamped to the number of all blocks
  bool hasTail() const { return !tailBlocks.empty(); }

  // Teachers whose limits are all identical can exchange their loads without
  // changing whether a completion exists. Teachers listed group by group.
  std::vector<std::size_t> groupedTeachers;
  std::vector<std::size_t> groupStarts;  // offsets into groupedTeachers, plus its size

  Poids totalWeight() const { return weightFrom.empty() ? 0 : weightFrom.front(); }
  std::size_t at(std::size_t teacher, std::size_t block) const {
    return teacher * blocks.size() + block;
  }
  // Most pieces (wholes and shares) of a block the teacher can ever hold.
  std::size_t pieceLimit(std::size_t teacher, std::size_t block) const {
    if (!mayTake[at(teacher, block)]) return 0;
    return static_cast<std::size_t>(
        std::min<int64_t>(static_cast<int64_t>(blocks[block].count), maxPerLevel[teacher]));
  }
};

// Largest class weight the fast search takes on. Sums of up to kMaxClasses such
// weights stay far inside int64, so its arithmetic never needs overflow checks.
constexpr Poids kFastSearchMaxWeight = Poids{1} << 40;

// Fills `model` from a freshly prepared state. Returns false when the fast
// search does not apply: a class weight beyond ±kFastSearchMaxWeight.
bool buildFastModel(const SolverState& state, FastModel& model);

// Groups the teachers whose per-level limits are the same (classes per level,
// which levels they may take and must hold), since such teachers can share one
// precomputed table. Fills `tableOf` with each teacher's group and returns the
// first teacher of each group.
std::vector<std::size_t> groupByLevelLimits(const FastModel& model,
                                            std::vector<std::size_t>& tableOf);

}  // namespace velmora
