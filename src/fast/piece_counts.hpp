// How many whole classes and how many shares each load increase takes: for a
// teacher and the blocks from b on, and each increase x, the pairs (wholes,
// shares) of pieces that bring exactly x. Summed over the teachers, the
// wholes and shares must match the classes left: S splits make 2S shares and
// leave the other classes whole. The tables respect the same per-teacher
// limits as the reach sets.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fast_model.hpp"

namespace velmora {

class PieceCounts {
 public:
  // Most wholes one teacher can count: one bit each in a 64-bit row.
  static constexpr int64_t kMaxWholes = 63;
  // Most shares one teacher can count: one row each.
  static constexpr int64_t kMaxShares = 15;

  // Builds the tables for increases 0 .. bits − 1; leaves them off when a
  // teacher could count more wholes or shares than the rows hold, or past the
  // memory budget.
  void build(const FastModel& model, std::size_t bits);

  bool enabled() const { return enabled_; }
  std::size_t rows() const { return rows_; }
  std::size_t bytes() const { return counts_.size() * sizeof(uint64_t); }

  // Row u, bit j: j wholes and u shares of blocks `block`.. can bring teacher
  // t exactly `increase`, none of their levels being held yet and
  // `levelsLeft` new levels allowed.
  const uint64_t* counts(std::size_t t, std::size_t block, int64_t levelsLeft,
                         int64_t increase) const {
    return &counts_[start_[tableOf_[t]] +
                    ((block * levelDim_ + levelIndex(levelsLeft)) * (bits_ + 1) +
                     static_cast<std::size_t>(increase)) *
                        rows_];
  }
  // The union of counts() over every increase.
  const uint64_t* anyCounts(std::size_t t, std::size_t block, int64_t levelsLeft) const {
    return counts(t, block, levelsLeft, static_cast<int64_t>(bits_));
  }

 private:
  std::size_t levelIndex(int64_t levels) const {
    return static_cast<std::size_t>(std::min<int64_t>(levels, static_cast<int64_t>(levelDim_ - 1)));
  }
  uint64_t* at(std::size_t table, std::size_t block, std::size_t levels, std::size_t increase) {
    return &counts_[start_[table] + ((block * levelDim_ + levels) * (bits_ + 1) + increase) * rows_];
  }
  void buildTable(const FastModel& m, std::size_t table, std::size_t owner);

  bool enabled_ = false;
  std::size_t bits_ = 0;  // increases 0 .. bits_ − 1, then one row set for "any"
  std::size_t rows_ = 0;
  std::size_t blockCount_ = 0;
  std::size_t levelDim_ = 1;
  bool levelsUnbounded_ = false;
  std::vector<uint64_t> counts_;
  std::vector<std::size_t> start_;    // per table
  std::vector<std::size_t> tableOf_;  // per teacher
};

}  // namespace velmora
