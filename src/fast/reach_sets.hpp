// What each teacher can still receive: for every situation a teacher can be in
// during the search, the set of load increases that the classes still to place
// could bring that teacher, as a bitset over weights. The sets respect the
// teacher's avoided and required levels, levels left, classes per level and
// the splits left, and ignore the other teachers, so every reachable
// completion's increase is in the set: a set that misses the teacher's window
// proves that no acceptable allocation lies below the node.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fast_model.hpp"

namespace velmora {

// Which pieces of the current block a teacher can still receive, given the
// options already passed in the block (options never decrease within it).
enum PieceKinds : unsigned {
  kWholeClass = 1,   // a whole class
  kFirstShare = 2,   // the first share of a split
  kSecondShare = 4,  // the second share of a split
};

class ReachSets {
 public:
  // Precomputes every set; leaves the tables off (enabled() false) when the
  // weights are too wide or the tables would pass their memory budget.
  void build(const FastModel& model);

  bool enabled() const { return enabled_; }
  std::size_t bits() const { return bits_; }    // weights 0 .. bits − 1
  std::size_t words() const { return words_; }  // 64-bit words per set
  std::size_t bytes() const { return (future_.size() + current_.size()) * sizeof(uint64_t); }

  // The increases teacher `t` can still reach when it may take up to `pieces`
  // more classes or shares of block `block` (kinds as given), already holds
  // the block's level or not, may still open `levelsLeft` new levels, and
  // `splitsLeft` classes may still be split.
  const uint64_t* reachable(std::size_t t, std::size_t block, int64_t pieces, bool held,
                            int64_t levelsLeft, int64_t splitsLeft, unsigned kinds) const {
    const std::size_t at = currentStart_[tableOf_[t] * blockCount_ + block] +
                           ((((static_cast<std::size_t>(pieces) * 2 + (held ? 1 : 0)) * levelDim_ +
                              levelIndex(levelsLeft)) *
                                 splitDim_ +
                             splitIndex(splitsLeft)) *
                                8 +
                            kinds) *
                               words_;
    return &current_[at];
  }

  // What blocks `block`.. can bring a teacher that holds none of their levels
  // yet, may open `levelsLeft` of them, and may take `splitsLeft` shares.
  const uint64_t* future(std::size_t t, std::size_t block, int64_t levelsLeft,
                         int64_t splitsLeft) const {
    return &future_[futureStart_[tableOf_[t]] +
                    ((block * levelDim_ + levelIndex(levelsLeft)) * splitDim_ + splitIndex(splitsLeft)) *
                        words_];
  }

 private:
  // Counts beyond a table's last index share that index, which then stands
  // for "that many or more" and is computed as unlimited: a superset.
  std::size_t levelIndex(int64_t levels) const {
    return static_cast<std::size_t>(std::min<int64_t>(levels, static_cast<int64_t>(levelDim_ - 1)));
  }
  std::size_t splitIndex(int64_t splits) const {
    return static_cast<std::size_t>(std::min<int64_t>(splits, static_cast<int64_t>(splitDim_ - 1)));
  }
  std::size_t levelAfterOpening(std::size_t level) const {
    return (levelsUnbounded_ && level == levelDim_ - 1) ? level : level - 1;
  }
  std::size_t splitsAfterUsing(std::size_t splits, std::size_t used) const {
    return (splitsUnbounded_ && splits == splitDim_ - 1) ? splits : splits - used;
  }
  uint64_t* futureAt(std::size_t t, std::size_t block, std::size_t levels, std::size_t splits) {
    return &future_[futureStart_[tableOf_[t]] + ((block * levelDim_ + levels) * splitDim_ + splits) * words_];
  }

  void buildFuture(const FastModel& m, std::size_t t);
  void buildCurrent(const FastModel& m, std::size_t t, std::size_t block);

  bool enabled_ = false;
  std::size_t bits_ = 0, words_ = 0;
  uint64_t topMask_ = 0;
  std::size_t blockCount_ = 0;
  std::size_t levelDim_ = 1, splitDim_ = 1;
  bool levelsUnbounded_ = false, splitsUnbounded_ = false;
  // future_: per table, block b (0..blocks), levels left, splits left: what
  // blocks b.. can bring when none of their levels is held yet.
  std::vector<uint64_t> future_;
  std::vector<std::size_t> futureStart_;  // per table
  std::vector<std::size_t> tableOf_;      // per teacher: the table it reads
  // current_: per table and block, indexed as in reachable().
  std::vector<uint64_t> current_;
  std::vector<std::size_t> currentStart_;
};

// Lowest and highest set bit of `set` within [from, to], or −1 when none.
inline int64_t lowestBitIn(const uint64_t* set, int64_t from, int64_t to) {
  for (int64_t i = from / 64; i <= to / 64; ++i) {
    uint64_t bits = set[i];
    if (i == from / 64) bits &= ~uint64_t{0} << (from % 64);
    if (i == to / 64 && to % 64 != 63) bits &= (uint64_t{1} << (to % 64 + 1)) - 1;
    if (bits) return i * 64 + __builtin_ctzll(bits);
  }
  return -1;
}
inline int64_t highestBitIn(const uint64_t* set, int64_t from, int64_t to) {
  for (int64_t i = to / 64; i >= from / 64; --i) {
    uint64_t bits = set[i];
    if (i == from / 64) bits &= ~uint64_t{0} << (from % 64);
    if (i == to / 64 && to % 64 != 63) bits &= (uint64_t{1} << (to % 64 + 1)) - 1;
    if (bits) return i * 64 + 63 - __builtin_clzll(bits);
  }
  return -1;
}

// Set bits of a word, inline: the build targets every x86-64, whose compiler
// would otherwise call a library routine for each count.
inline int bitCount(uint64_t x) {
  x -= (x >> 1) & 0x5555555555555555u;
  x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
  x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0fu;
  return static_cast<int>((x * 0x0101010101010101u) >> 56);
}

// dst |= src << shift over `words` words; bits shifted past the last word are
// dropped, and the caller masks the top word.
inline void orShifted(uint64_t* dst, const uint64_t* src, std::size_t words, uint64_t shift) {
  if (shift >= words * 64) return;
  const std::size_t wordShift = static_cast<std::size_t>(shift / 64);
  const unsigned bitShift = static_cast<unsigned>(shift % 64);
  for (std::size_t i = words; i-- > wordShift;) {
    const std::size_t from = i - wordShift;
    uint64_t value = src[from] << bitShift;
    if (bitShift != 0 && from > 0) value |= src[from - 1] >> (64 - bitShift);
    dst[i] |= value;
  }
}

}  // namespace velmora
