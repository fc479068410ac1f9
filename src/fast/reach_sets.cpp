// Building the reachable-increase tables, from the last block back to the
// current one.
#include "reach_sets.hpp"

#include <algorithm>
#include <cstring>

namespace velmora {

namespace {

// Beyond these, counts of levels left and splits left share one table index.
constexpr int64_t kLevelIndexCap = 6;
// A model allowing 5 splits gets exact indices 0 to 5; one allowing 20 gets 0 to 8, where 8 means
// eight or more.
constexpr int64_t kSplitIndexCap = 8;
// Widest sets and largest tables built; past them the search runs without
// the sets (still exact, only slower).
constexpr std::size_t kMaxBits = 4096;
constexpr std::size_t kMaxTableBytes = std::size_t{16} << 20;

}  // namespace

// Sizes both tables, then fills them. Every early return leaves enabled_ false and both tables
// empty, so callers must check enabled() before reading a set.
void ReachSets::build(const FastModel& m) {
  enabled_ = false;
  future_.clear();
  current_.clear();
  const std::size_t n = m.teacherCount;
  blockCount_ = m.blocks.size();
  if (n == 0) return;

  Poids widest = 0;
  for (std::size_t t = 0; t < n; ++t) widest = std::max(widest, m.maxLoad[t]);
  widest = std::min(widest, m.totalWeight());
  if (static_cast<uint64_t>(widest) + 1 > kMaxBits) return;
  bits_ = static_cast<std::size_t>(widest) + 1;
  words_ = (bits_ + 63) / 64;
  // Keeps the valid bits of a set's last word: with 100 bits there are two words and the mask
  // keeps the low 36 bits of the second. A multiple of 64 is handled apart because its shift would
  // be 0 and the mask empty.
  topMask_ = bits_ % 64 == 0 ? ~uint64_t{0} : (uint64_t{1} << (bits_ % 64)) - 1;

  int64_t mostLevels = 0;
  for (std::size_t t = 0; t < n; ++t) mostLevels = std::max(mostLevels, m.maxLevels[t]);
  levelDim_ = static_cast<std::size_t>(std::min(mostLevels, kLevelIndexCap)) + 1;
  // The last index is shared only when some teacher's limit passes the cap. At exactly 6 levels,
  // index 6 still counts down to 5.
  levelsUnbounded_ = mostLevels > kLevelIndexCap;
  splitDim_ = static_cast<std::size_t>(std::min(m.maxSplits, kSplitIndexCap)) + 1;
  splitsUnbounded_ = m.maxSplits > kSplitIndexCap;

  // Teachers whose tables would be identical share one: the tables read only
  // the avoided, required and classes-per-level limits (levels left and splits
  // left are indices, loads are applied by the caller).
  const std::vector<std::size_t> owners = groupByLevelLimits(m, tableOf_);

  // Sizes first: nothing is allocated past the budget.
  const std::size_t tables = owners.size();
  const std::size_t perState = levelDim_ * splitDim_ * words_;
  std::size_t total = tables * (blockCount_ + 1) * perState;
  futureStart_.assign(tables, 0);
  currentStart_.assign(tables * blockCount_, 0);
  std::size_t currentWords = 0;
  for (std::size_t table = 0; table < tables; ++table) {
    const std::size_t t = owners[table];
    futureStart_[table] = table * (blockCount_ + 1) * perState;
    for (std::size_t b = 0; b < blockCount_; ++b) {
      currentStart_[table * blockCount_ + b] = currentWords;
      const int64_t pieces =
          m.mayTake[m.at(t, b)]
              ? std::min<int64_t>(static_cast<int64_t>(m.blocks[b].count), m.maxPerLevel[t])
              : 0;
      // Piece counts 0 to `pieces`, held or not, and the 8 combinations of kinds: a limit of 3
      // takes 4 * 2 * 8 = 64 times perState. This layout must match the index computed in
      // reachable().
      currentWords += (static_cast<std::size_t>(pieces) + 1) * 2 * 8 * perState;
      if ((total + currentWords) * sizeof(uint64_t) > kMaxTableBytes) return;
    }
  }
  total += currentWords;
  // Needed when there are no blocks, as the check inside the loop then never runs.
  if (total * sizeof(uint64_t) > kMaxTableBytes) return;

  // All zeros is the empty set, so a state the builders skip stays unreachable.
  future_.assign(tables * (blockCount_ + 1) * perState, 0);
  current_.assign(currentWords, 0);
  for (std::size_t table = 0; table < tables; ++table) {
    // Must come before buildCurrent, which reads the future sets of block b + 1.
    buildFuture(m, owners[table]);
    for (std::size_t b = 0; b < blockCount_; ++b) buildCurrent(m, owners[table], b);
  }
  enabled_ = true;
}

// Each set is the union of the next block's sets, shifted up by the weight of each mix of wholes
// and shares the teacher may take here, plus the unshifted set when it may pass the level by.
void ReachSets::buildFuture(const FastModel& m, std::size_t t) {
  for (std::size_t s = 0; s < levelDim_; ++s) {
    // Past the last block the only possible increase is 0, whatever is left.
    for (std::size_t h = 0; h < splitDim_; ++h) futureAt(t, blockCount_, s, h)[0] = 1;
  }
  for (std::size_t b = blockCount_; b-- > 0;) {
    const LevelBlock& block = m.blocks[b];
    const Poids step = block.secondShare - block.firstShare;  // 0 or 1
    const std::size_t pieceLimit = m.pieceLimit(t, b);
    for (std::size_t s = 0; s < levelDim_; ++s) {
      for (std::size_t h = 0; h < splitDim_; ++h) {
        uint64_t* dst = futureAt(t, b, s, h);
        // Passing the level by is refused when the teacher requires it.
        if (!m.mustHold[m.at(t, b)]) {
          // This copy overwrites the set, so it has to precede the shifted unions below.
          std::memcpy(dst, futureAt(t, b + 1, s, h), words_ * sizeof(uint64_t));
        }
        if (s == 0) continue;  // the level would be one too many
        // Opening the level costs one level left, however many pieces of it are taken.
        const std::size_t nextLevels = levelAfterOpening(s);
        const bool unboundedSplits = splitsUnbounded_ && h == splitDim_ - 1;
        for (std::size_t pieces = 1; pieces <= pieceLimit; ++pieces) {
          const std::size_t maxShares = unboundedSplits ? pieces : std::min(pieces, h);
          for (std::size_t shares = 0; shares <= maxShares; ++shares) {
            const uint64_t* src = futureAt(t, b + 1, nextLevels, splitsAfterUsing(h, shares));
            // Counts every share as a first share; each second share then adds `step`. With weight
            // 5 and shares 2 and 3, one whole and two shares start at 9 and reach 9, 10 and 11.
            const Poids base = static_cast<Poids>(pieces - shares) * block.weight +
                               static_cast<Poids>(shares) * block.firstShare;
            const std::size_t seconds = step == 0 ? 0 : shares;
            for (std::size_t c = 0; c <= seconds; ++c) {
              orShifted(dst, src, words_, static_cast<uint64_t>(base + static_cast<Poids>(c) * step));
            }
          }
        }
        // orShifted drops only what passes the last word, so weights beyond the set's range inside
        // that word are cleared here.
        dst[words_ - 1] &= topMask_;
      }
    }
  }
}

void ReachSets::buildCurrent(const FastModel& m, std::size_t t, std::size_t b) {
  const LevelBlock& block = m.blocks[b];
  const Poids step = block.secondShare - block.firstShare;
  const bool required = m.mustHold[m.at(t, b)];
  const int64_t pieceLimit =
      m.mayTake[m.at(t, b)] ? std::min<int64_t>(static_cast<int64_t>(block.count), m.maxPerLevel[t])
                            : 0;
  // Ascending order matters: the sets for q pieces start as copies of those for q - 1.
  for (int64_t q = 0; q <= pieceLimit; ++q) {
    const std::size_t pieces = static_cast<std::size_t>(q);
    for (int held = 0; held < 2; ++held) {
      for (std::size_t s = 0; s < levelDim_; ++s) {
        for (std::size_t h = 0; h < splitDim_; ++h) {
          const bool unboundedSplits = splitsUnbounded_ && h == splitDim_ - 1;
          for (unsigned kinds = 0; kinds < 8; ++kinds) {
            // Writing through reachable() keeps the builder and the readers on one index formula;
            // the cast is valid because current_ itself is not const.
            uint64_t* dst = const_cast<uint64_t*>(reachable(t, b, q, held, static_cast<int64_t>(s),
                                                            static_cast<int64_t>(h), kinds));
            if (pieces == 0) {
              // Nothing more from this block.
              if (held || !required) {
                // A required level not yet held leaves the set empty instead, since no piece
                // remains to satisfy it.
                std::memcpy(dst, futureAt(t, b + 1, s, h), words_ * sizeof(uint64_t));
              }
              continue;
            }
            // Up to `pieces`: what up to pieces − 1 gives, plus exactly `pieces`.
            std::memcpy(dst,
                        reachable(t, b, q - 1, held, static_cast<int64_t>(s),
                                  static_cast<int64_t>(h), kinds),
                        words_ * sizeof(uint64_t));
            // With no level left to open, the set stays the copy made above, which goes back to
            // the one for 0 pieces.
            if (!held && s == 0) continue;
            const std::size_t nextLevels = held ? s : levelAfterOpening(s);
            const std::size_t maxShares = unboundedSplits ? pieces : std::min(pieces, h);
            for (std::size_t shares = 0; shares <= maxShares; ++shares) {
              const std::size_t wholes = pieces - shares;
              // Skips only mixes containing a whole; the mix made entirely of shares can still
              // follow.
              if (wholes > 0 && !(kinds & kWholeClass)) continue;
              std::size_t firstC = 0, lastC = 0;  // how many of the shares are second shares
              if (shares > 0) {
                if (!(kinds & (kFirstShare | kSecondShare))) continue;
                // The range of second shares the open kinds allow. For two shares: 0 to 2 with
                // both kinds, 0 alone with first shares only, 2 alone with second shares only.
                firstC = (kinds & kFirstShare) ? 0 : shares;
                lastC = (kinds & kSecondShare) ? shares : 0;
                if (step == 0) lastC = firstC;  // equal shares: one weight whichever is taken
              }
              const uint64_t* src = futureAt(t, b + 1, nextLevels, splitsAfterUsing(h, shares));
              const Poids base = static_cast<Poids>(wholes) * block.weight +
                                 static_cast<Poids>(shares) * block.firstShare;
              for (std::size_t c = firstC; c <= lastC; ++c) {
                orShifted(dst, src, words_, static_cast<uint64_t>(base + static_cast<Poids>(c) * step));
              }
            }
            dst[words_ - 1] &= topMask_;
          }
        }
      }
    }
  }
}

}  // namespace velmora
