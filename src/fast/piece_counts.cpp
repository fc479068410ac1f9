// Building the (wholes, shares) tables, from the last block back.
#include "piece_counts.hpp"

#include <algorithm>
#include <cstring>

namespace velmora {

namespace {

constexpr int64_t kLevelIndexCap = 6;  // as in the reach sets
constexpr std::size_t kMaxTableBytes = std::size_t{8} << 20;

}  // namespace

// Every early return leaves the tables off with counts_ empty, so enabled() must be checked before
// counts() or anyCounts() is read.
void PieceCounts::build(const FastModel& m, std::size_t bits) {
  enabled_ = false;
  counts_.clear();
  const std::size_t n = m.teacherCount;
  blockCount_ = m.blocks.size();
  bits_ = bits;
  if (n == 0 || bits == 0 || m.maxSplits > kMaxShares) return;
  rows_ = static_cast<std::size_t>(m.maxSplits) + 1;

  // The largest level allowance sizes the level dimension, while each teacher's possible wholes
  // are summed over the blocks it may take: a sum above 63 would need a bit beyond its 64-bit row.
  int64_t mostLevels = 0;
  for (std::size_t t = 0; t < n; ++t) {
    mostLevels = std::max(mostLevels, m.maxLevels[t]);
    int64_t wholes = 0;
    for (std::size_t b = 0; b < blockCount_; ++b) {
      if (m.mayTake[m.at(t, b)]) {
        wholes += std::min<int64_t>(static_cast<int64_t>(m.blocks[b].count), m.maxPerLevel[t]);
      }
    }
    if (wholes > kMaxWholes) return;
  }
  // An allowance of 4 gives indices 0 to 4. One of 9 gives 0 to 6, where 6 stands for six or more
  // and is never used up, so the tables may admit too many pairs there but lose none.
  levelDim_ = static_cast<std::size_t>(std::min(mostLevels, kLevelIndexCap)) + 1;
  levelsUnbounded_ = mostLevels > kLevelIndexCap;

  // Teachers alike in avoided, required and classes-per-level limits share a table.
  const std::vector<std::size_t> owners = groupByLevelLimits(m, tableOf_);

  const std::size_t perTable = (blockCount_ + 1) * levelDim_ * (bits_ + 1) * rows_;
  if (owners.size() * perTable * sizeof(uint64_t) > kMaxTableBytes) return;
  counts_.assign(owners.size() * perTable, 0);
  start_.assign(owners.size(), 0);
  for (std::size_t table = 0; table < owners.size(); ++table) {
    start_[table] = table * perTable;
    buildTable(m, table, owners[table]);
  }
  enabled_ = true;
}

// Works from the last block back, since each block's rows are made from the finished rows of the
// block after it. Teacher t stands for its whole group.
void PieceCounts::buildTable(const FastModel& m, std::size_t table, std::size_t t) {
  const std::size_t levelTop = levelDim_ - 1;
  for (std::size_t s = 0; s < levelDim_; ++s) {
    at(table, blockCount_, s, 0)[0] = 1;  // nothing more: no piece, no increase
    at(table, blockCount_, s, bits_)[0] = 1;
  }
  const std::size_t span = bits_ * rows_;  // the rows of every increase of one (block, levels)
  for (std::size_t b = blockCount_; b-- > 0;) {
    const LevelBlock& block = m.blocks[b];
    const Poids step = block.secondShare - block.firstShare;
    const std::size_t pieceLimit = m.pieceLimit(t, b);
    for (std::size_t s = 0; s < levelDim_; ++s) {
      // Passing the level by, unless the teacher requires it.
      if (!m.mustHold[m.at(t, b)]) {
        std::memcpy(at(table, b, s, 0), at(table, b + 1, s, 0), span * sizeof(uint64_t));
      }
      if (s > 0) {
        // Opening a level uses up one of the allowance, except at an open-ended top index, which
        // stays where it is.
        const std::size_t nextLevels = (levelsUnbounded_ && s == levelTop) ? s : s - 1;
        for (std::size_t pieces = 1; pieces <= pieceLimit; ++pieces) {
          for (std::size_t shares = 0; shares <= pieces && shares < rows_; ++shares) {
            const std::size_t wholes = pieces - shares;
            const Poids base = static_cast<Poids>(wholes) * block.weight +
                               static_cast<Poids>(shares) * block.firstShare;
            // Each share may be the first or the second one, so c counts the second shares: 2
            // shares with step 1 give base, base + 1 and base + 2.
            const std::size_t seconds = step == 0 ? 0 : shares;
            for (std::size_t c = 0; c <= seconds; ++c) {
              const Poids shift = base + static_cast<Poids>(c) * step;
              if (shift >= static_cast<Poids>(bits_)) continue;
              const std::size_t by = static_cast<std::size_t>(shift);
              for (std::size_t x = 0; x + by < bits_; ++x) {
                const uint64_t* src = at(table, b + 1, nextLevels, x);
                uint64_t* dst = at(table, b, s, x + by);
                // With 3 pieces, 1 of them a share, bit 4 of row 2 moves to bit 6 of row 3.
                for (std::size_t u = 0; u + shares < rows_; ++u) dst[u + shares] |= src[u] << wholes;
              }
            }
          }
        }
      }
      // Left out of the span copied above, this slot is filled only once all increases of (b, s)
      // are final.
      uint64_t* any = at(table, b, s, bits_);
      for (std::size_t x = 0; x < bits_; ++x) {
        const uint64_t* rows = at(table, b, s, x);
        for (std::size_t u = 0; u < rows_; ++u) any[u] |= rows[u];
      }
    }
  }
}

}  // namespace velmora
