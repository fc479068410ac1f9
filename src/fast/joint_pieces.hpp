// Whether the classes left can be dealt to the teachers all at once: every
// teacher gets, of each level left, some whole classes, first shares and
// second shares, within its piece limits, its piece kinds in the current
// block, its levels left and required levels, so that its load increase falls
// in its window; and, level by level, the wholes and the splits (one first and
// one second share each) make up the classes left, with at most the splits
// left in all. Every acceptable completion deals the classes that way, so when
// no deal exists the node has no acceptable allocation below it. Unlike the
// per-level and per-teacher tests, it ties the levels and the teachers
// together: it walks the teachers one by one over the counts dealt so far,
// remembering the counts from which the remaining teachers cannot finish.
// Before each teacher, the weight left of every set of levels must lie within
// what the teachers still to come can take of it together: at most the sum of
// their most (each opening its required levels and no more levels than it has
// left), at least the sum of what their windows' bottoms need beyond the most
// of the other levels; and as soon as a teacher has its pieces of a level, for
// the sets holding it. Where teachers may hold only some of the levels, this
// ends a walk long before the counts themselves run out. Likewise, the
// classes left must give a piece of each level to every teacher still to
// come that must hold it, a class giving two only when split, within the
// splits left over all levels: where many teachers must hold a level of few
// classes, a walk otherwise learns it only at the last of them.
// A walk that passes its step budget answers "maybe", which cuts nothing.
// Whether the teachers from one position of the walk on can finish depends
// only on the counts dealt before them and on what those teachers bring
// (their order, windows, limits) at the same block, classes and splits left;
// the counts found failing are kept across the walks of a search under that
// whole description, so a later walk whose last teachers come unchanged stops
// where an earlier one failed.
//
// The same walk runs coarser with the later levels of one weight taken as one:
// their classes pooled, a teacher's piece limit the sum of its largest limits
// over as many of them as it has levels left, opening them costing one level,
// and required when one of them is. Every deal of the levels adds up to a deal
// of the pooled ones, so no pooled deal proves no deal too; with fewer levels
// the walk has far fewer counts to try, where alike levels (the 3.5 h of 5e,
// 4e and 3e) would otherwise be tried in every mix.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "fast_model.hpp"

namespace velmora {

class JointPieces {
 public:
  // Levels left, splits and classes per level the walk handles; beyond them
  // the test is not run.
  static constexpr std::size_t kMaxLevels = 4;
  static constexpr int64_t kMaxSplits = 7;
  static constexpr int64_t kMaxClasses = 31;
  static constexpr std::size_t kMaxTeachers = 63;

  // One teacher at the node: its window of load increase, its levels left,
  // and for the current block its piece limit, kinds and whether it holds the
  // level already.
  struct Teacher {
    Poids low = 0, high = 0;
    int64_t levelsLeft = 0;
    std::size_t pieces = 0;  // of the current block
    unsigned kinds = 7;
    bool held = false;
  };

  void reset(const FastModel& model);

  // False when no deal exists at a node of block b with `inBlock` of its
  // classes and `splitsLeft` splits left; true when one exists or the walk
  // passed `budget` steps.
  // `pooled`: the later levels of one weight taken as one. `otherOrder`: the
  // walk takes the teachers in its other order (see mayDeal).
  bool mayDeal(std::size_t b, std::size_t inBlock, int64_t splitsLeft,
               const std::vector<Teacher>& teachers, int64_t budget, bool pooled = false,
               bool otherOrder = false);
  // Whether the last walk pooled two levels or more into one.
  bool pooledAny() const { return pooledAny_; }
  // Steps of the last walk, and whether it passed its budget.
  int64_t steps() const { return steps_; }
  bool gaveUp() const { return outOfSteps_; }

 private:
  struct Deal {
    int64_t wholes[kMaxLevels];
    int64_t firsts[kMaxLevels];   // for a level of equal shares: all its shares
    int64_t seconds[kMaxLevels];
  };
  bool teacherFrom(std::size_t p, std::size_t j, Poids increase, int64_t levelsUsed);
  bool nextTeacher(std::size_t p);
  int64_t dealsOf(std::size_t t, std::size_t j, Poids increase, int64_t levelsUsed,
                  int64_t& countSteps) const;
  uint64_t key(std::size_t t) const;
  struct Link;
  void numberLastLink(std::size_t b, std::size_t inBlock, bool pooled);
  Link linkOf(std::size_t t, uint32_t next) const;
  uint32_t number(const Link& link);
  void describeSuffixes();
  bool boundLevelSets();
  bool levelSetsFit(std::size_t p) const;
  bool requiredTermOf(std::size_t j, int64_t needed, int64_t& term) const;
  bool startRequiredPieces();
  bool levelSetsFitAfter(std::size_t p, std::size_t j) const;
  bool failed(std::size_t p, uint64_t key) const;
  void remember(std::size_t p, uint64_t key);
  struct Failed;
  void place(const Failed& entry);
  std::size_t homeOf(uint32_t suffix, uint64_t key) const;

  const FastModel* m_ = nullptr;
  bool enabled_ = false;
  // The walk's inputs and state.
  std::size_t levels_ = 0;
  const std::vector<Teacher>* teachers_ = nullptr;
  int64_t classes_[kMaxLevels] = {};
  Poids whole_[kMaxLevels] = {}, firstShare_[kMaxLevels] = {}, secondShare_[kMaxLevels] = {};
  int64_t splits_ = 0;
  bool equal_[kMaxLevels] = {};  // the level's two shares weigh the same
  // First and second shares dealt of the levels of unequal shares, and all
  // shares dealt (two per split).
  int64_t totalFirsts_ = 0, totalSeconds_ = 0, sharesUsed_ = 0;
  Deal deal_ = {};
  Poids weightLeft_[kMaxLevels] = {};  // per level: its weight not yet dealt
  std::vector<std::size_t> order_;           // the teachers in the walk's order
  std::vector<int64_t> dealCount_;           // per teacher: its own deals, counted up to a bound
  std::vector<Poids> lowAfter_, highAfter_;  // per position: sums of the windows of those after it
  // [t * (kMaxLevels + 1) + j], t a teacher: piece limit of level j and most
  // weight from level j on; t a position in the walk: pieces of level j the
  // teachers after it can take.
  std::vector<int64_t> limit_, capacityAfter_;
  std::vector<char> required_;  // [t * (kMaxLevels + 1) + j]: t must take a piece of level j
  // [p * (kMaxLevels + 1) + j]: the teachers after position p that must take
  // a piece of level j.
  std::vector<int64_t> requiredAfter_;
  // Per level, its part of the splits the required pieces need, and their sum
  // (see requiredTermOf).
  int64_t requiredTerm_[kMaxLevels] = {};
  int64_t requiredTotal_ = 0;
  // [p * kLevelSets + S], S a set of levels (bit j for level j): the most and
  // the least weight of those levels the teachers from position p on can
  // take together.
  static constexpr std::size_t kLevelSets = std::size_t{1} << kMaxLevels;
  std::vector<Poids> setMostFrom_, setLeastFrom_;
  bool pooledAny_ = false;
  std::vector<int64_t> groupLimits_;  // scratch: the limits of one pooled level
  std::vector<Poids> mostFrom_;
  // [p * (kMaxLevels + 1) + j]: the most weight the teacher at position p can
  // still add from level j on, set when its walk starts.
  std::vector<Poids> levelMostFrom_;
  Poids dealt_ = 0;                          // weight dealt so far
  Poids remaining_ = 0;                      // weight of the classes left
  int64_t steps_ = 0, budget_ = 0;
  bool outOfSteps_ = false;
  // The teachers from a position of the walk on, as one number per
  // description: a link holds one teacher's part and the number of the
  // teachers after it; the last link, the block, classes, splits left and
  // pooling. Equal numbers mean equal descriptions, within one generation.
  struct Link {
    uint64_t next = 0, teacher = 0;
    Poids low = 0, high = 0;
    int64_t levelsLeft = 0;
    uint64_t pieces = 0, kinds = 0, held = 0;
    bool operator==(const Link& o) const {
      return next == o.next && teacher == o.teacher && low == o.low && high == o.high &&
             levelsLeft == o.levelsLeft && pieces == o.pieces && kinds == o.kinds && held == o.held;
    }
  };
  struct LinkHash {
    std::size_t operator()(const Link& l) const;
  };
  std::unordered_map<Link, uint32_t, LinkHash> suffixNumbers_;
  std::unordered_map<Link, int64_t, LinkHash> dealCounts_;  // a teacher's own deals, by its last link
  std::vector<uint32_t> suffixOf_;  // per position: the number of the teachers from it on
  // Counts known to fail, under the number of the teachers after them.
  struct Failed {
    uint64_t counts = 0;
    uint32_t suffix = 0;
    uint32_t generation = 0;  // 0: empty
  };
  std::vector<Failed> failed_;
  std::size_t keptCount_ = 0;  // entries of the current generation in failed_
  uint32_t generation_ = 1;
};

}  // namespace velmora
