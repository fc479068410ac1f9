// The per-level takes test at block boundaries.
#include "level_takes.hpp"

#include <algorithm>
#include <cstring>

#include "reach_sets.hpp"

namespace velmora {

void LevelTakes::reset(const FastModel& model, std::size_t bits) {
  m_ = &model;
  enabled_ = false;
  const std::size_t blocks = model.blocks.size();
  bits_ = bits;
  words_ = (bits + 63) / 64;
  topMask_ = bits % 64 == 0 ? ~uint64_t{0} : (uint64_t{1} << (bits % 64)) - 1;
  levelDim_ = blocks + 1;
  splitDim_ = static_cast<std::size_t>(kMaxSplits) + 1;
  takeWords_ = static_cast<std::size_t>(kMaxLevelWeight / 64 + 1);
  // Sizes first: a request with hundreds of levels or teachers goes without
  // the test (still exact, only slower) rather than past the budget.
  const double perBlock = static_cast<double>(levelDim_) * static_cast<double>(splitDim_) *
                          static_cast<double>(words_);
  restRows_ = splitDim_ + 1;
  const double restWords = static_cast<double>(blocks) * static_cast<double>(restRows_) *
                           static_cast<double>(words_);
  const double words = 2 * static_cast<double>(blocks + 1) * perBlock +
                       static_cast<double>(model.teacherCount) * static_cast<double>(blocks) *
                           static_cast<double>(takeWords_) +
                       restWords;
  if (words * sizeof(uint64_t) > static_cast<double>(kMaxBytes)) return;
  restWords_ = blocks * restRows_ * words_;
  // Shapes kept per teacher: as many as fit in a quarter of kMaxBytes, up to
  // kKeptShapes; none (one scratch shape) past it.
  const double perShape = static_cast<double>(model.teacherCount) * restWords * sizeof(uint64_t);
  const double shapesFit = static_cast<double>(kMaxBytes / 4) / std::max(perShape, 1.0);
  shapesKept_ = static_cast<std::size_t>(std::clamp(shapesFit, 0.0, static_cast<double>(kKeptShapes)));
  shapes_.assign(model.teacherCount * shapesKept_, Shape{});
  nextShape_.assign(model.teacherCount, 0);
  rests_.assign(std::max<std::size_t>(model.teacherCount * shapesKept_, 1) * restWords_, 0);
  // Builds kept per teacher, once the search has built many: as many as fit
  // in kMaxBytes again, up to kKeptBuilds. Most searches build few, and
  // would only pay for the larger table.
  const double perBuild = static_cast<double>(model.teacherCount) * static_cast<double>(blocks) *
                          static_cast<double>(takeWords_) * sizeof(uint64_t);
  keptLater_ = static_cast<std::size_t>(
      std::clamp(static_cast<double>(kMaxBytes) / std::max(perBuild, 1.0), 1.0, static_cast<double>(kKeptBuilds)));
  builds_ = 0;
  pre_.assign((blocks + 1) * levelDim_ * splitDim_ * words_, 0);
  suf_.assign(pre_.size(), 0);
  sums_.assign(takeWords_, 0);
  next_.assign(takeWords_, 0);
  setLeast_.assign(std::size_t{1} << kMaxSetLevels, 0);
  setMost_.assign(setLeast_.size(), 0);
  keep(1);
  enabled_ = true;
}

// Room for `kept` builds per teacher, none of them valid.
void LevelTakes::keep(std::size_t kept) {
  kept_ = kept;
  takes_.assign(m_->teacherCount * kept_ * m_->blocks.size() * takeWords_, 0);
  built_.assign(m_->teacherCount * kept_, Built{});
  active_.assign(m_->teacherCount, 0);
  nextKept_.assign(m_->teacherCount, 0);
}

template <class F>
void LevelTakes::forEachTake(std::size_t t, std::size_t block, std::size_t b, const Window& window,
                             std::size_t maxShares, F f) const {
  const LevelBlock& level = m_->blocks[block];
  const bool current = block == b;
  const std::size_t limit = current ? window.pieces : m_->pieceLimit(t, block);
  const unsigned kinds = current ? window.kinds : 7u;
  const Poids step = level.secondShare - level.firstShare;  // 0 or 1
  for (std::size_t pieces = 1; pieces <= limit; ++pieces) {
    for (std::size_t shares = 0; shares <= pieces && shares <= maxShares; ++shares) {
      if (shares < pieces && !(kinds & 1u)) continue;  // wholes no longer offered
      if (shares > 0 && !(kinds & 6u)) continue;       // shares no longer offered
      const Poids base = static_cast<Poids>(pieces - shares) * level.weight +
                         static_cast<Poids>(shares) * level.firstShare;
      // How many of the shares are second shares (one half-hour more each).
      std::size_t firstC = 0, lastC = step == 0 ? 0 : shares;
      if (step != 0 && shares > 0) {
        if (!(kinds & 2u)) firstC = shares;
        if (!(kinds & 4u)) lastC = 0;
      }
      for (std::size_t c = firstC; c <= lastC; ++c) f(base + static_cast<Poids>(c) * step, shares);
    }
  }
}

bool LevelTakes::feasible(std::size_t b, std::size_t inBlock, int64_t splitsLeft,
                          const std::vector<Window>& windows) {
  const std::size_t blocks = m_->blocks.size();
  if (!enabled_ || b >= blocks || splitsLeft > kMaxSplits || m_->teacherCount == 0) return true;
  if (kept_ < keptLater_ && builds_ >= kBuildsBeforeKeeping) keep(keptLater_);
  // The block's classes left that no teacher can still take whole must be
  // split: those splits are taken before any of the later levels'.
  int64_t wholes = 0;
  for (const Window& window : windows) wholes += (window.kinds & 1u) ? static_cast<int64_t>(window.pieces) : 0;
  mustSplit_ = std::clamp<int64_t>(static_cast<int64_t>(inBlock) - wholes, 0, splitsLeft);
  for (std::size_t t = 0; t < m_->teacherCount; ++t) {
    auto same = [&](const Built& built) {
      return built.valid && built.block == b && built.splits == splitsLeft && built.mustSplit == mustSplit_ &&
             built.window == windows[t];
    };
    Built* kept = &built_[t * kept_];
    std::size_t slot = active_[t];
    if (!same(kept[slot])) {
      slot = 0;
      while (slot < kept_ && !same(kept[slot])) ++slot;
      if (slot == kept_) {
        slot = nextKept_[t];
        nextKept_[t] = (slot + 1) % kept_;
        kept[slot] = Built{true, buildTeacher(t, slot, b, splitsLeft, windows[t]), b, splitsLeft, mustSplit_,
                           windows[t]};
        ++builds_;
      }
      active_[t] = slot;
    }
    if (!kept[slot].ok) return false;
  }
  if (!setsFit(b, inBlock, windows)) return false;
  // Level by level: one take per teacher, adding up to the level's weight.
  for (std::size_t level = b; level < blocks; ++level) {
    const LevelBlock& block = m_->blocks[level];
    const Poids whole = static_cast<Poids>(level == b ? inBlock : block.count) * block.weight;
    if (whole > kMaxLevelWeight) continue;
    const std::size_t words = static_cast<std::size_t>(whole / 64 + 1);
    const uint64_t top = whole % 64 == 63 ? ~uint64_t{0} : (uint64_t{1} << (whole % 64 + 1)) - 1;
    std::fill(sums_.begin(), sums_.begin() + static_cast<std::ptrdiff_t>(words), 0);
    sums_[0] = 1;
    for (std::size_t t = 0; t < m_->teacherCount; ++t) {
      const uint64_t* takes = takesOf(t, active_[t], level);
      std::fill(next_.begin(), next_.begin() + static_cast<std::ptrdiff_t>(words), 0);
      for (std::size_t i = 0; i < words; ++i) {
        for (uint64_t bitsLeft = takes[i]; bitsLeft != 0; bitsLeft &= bitsLeft - 1) {
          const uint64_t amount = i * 64 + static_cast<uint64_t>(__builtin_ctzll(bitsLeft));
          orShifted(next_.data(), sums_.data(), words, amount);
        }
      }
      next_[words - 1] &= top;
      std::swap(sums_, next_);
    }
    if (!((sums_[static_cast<std::size_t>(whole / 64)] >> (whole % 64)) & 1)) return false;
  }
  return true;
}

LevelTakes::Shape LevelTakes::shapeOf(std::size_t b, int64_t splitsLeft, const Window& window) const {
  const std::size_t blocks = m_->blocks.size();
  Shape shape;
  shape.valid = true;
  shape.block = b;
  shape.splits = splitsLeft;
  shape.levels =
      static_cast<std::size_t>(std::clamp<int64_t>(window.levelsLeft, 0, static_cast<int64_t>(blocks - b)));
  shape.held = window.held;
  shape.pieces = window.pieces;
  shape.kinds = window.kinds;
  shape.mustSplit = mustSplit_;
  return shape;
}

bool LevelTakes::buildTeacher(std::size_t t, std::size_t slot, std::size_t b, int64_t splitsLeft,
                              const Window& window) {
  const FastModel& m = *m_;
  const std::size_t blocks = m.blocks.size();
  const Poids low = window.low, high = window.high;
  if (low > high) return false;
  // The teacher's rests for this shape: kept, or built now.
  const Shape shape = shapeOf(b, splitsLeft, window);
  uint64_t* rests = rests_.data();
  if (shapesKept_ > 0) {
    Shape* kept = &shapes_[t * shapesKept_];
    std::size_t at = 0;
    while (at < shapesKept_ && !(kept[at] == shape)) ++at;
    if (at == shapesKept_) {
      at = nextShape_[t];
      nextShape_[t] = (at + 1) % shapesKept_;
      kept[at] = shape;
      buildRests(t, b, splitsLeft, window, &rests_[(t * shapesKept_ + at) * restWords_]);
    }
    rests = &rests_[(t * shapesKept_ + at) * restWords_];
  } else {
    buildRests(t, b, splitsLeft, window, rests);
  }

  auto hits = [&](const uint64_t* s, Poids from, Poids to) {
    from = std::max<Poids>(from, 0);
    to = std::min<Poids>(to, static_cast<Poids>(bits_) - 1);
    return from <= to && lowestBitIn(s, from, to) >= 0;
  };
  for (std::size_t level = b; level < blocks; ++level) {
    uint64_t* takes = takesOf(t, slot, level);
    std::memset(takes, 0, takeWords_ * sizeof(uint64_t));
    const LevelBlock& block = m.blocks[level];
    const std::size_t count = level == b ? window.pieces : block.count;
    const bool wide = static_cast<Poids>(count) * block.weight > kMaxLevelWeight;
    const uint64_t* rows = &rests[(level - b) * restRows_ * words_];
    bool any = false;
    auto take = [&](Poids amount) {
      any = true;
      if (!wide) takes[amount / 64] |= uint64_t{1} << (amount % 64);
    };
    // Nothing of the level (its row is empty where the level is required).
    if (hits(&rows[splitDim_ * words_], low, high)) take(0);
    // Some pieces of it.
    const std::size_t splits = static_cast<std::size_t>(splitsLeft);
    forEachTake(t, level, b, window, splits, [&](Poids amount, std::size_t shares) {
      if (hits(&rows[shares * words_], low - amount, high - amount)) take(amount);
    });
    if (!any) return false;
  }
  return true;
}

void LevelTakes::buildRests(std::size_t t, std::size_t b, int64_t splitsLeft, const Window& window,
                            uint64_t* rests) {
  const FastModel& m = *m_;
  const std::size_t blocks = m.blocks.size();
  const std::size_t levels =
      static_cast<std::size_t>(std::clamp<int64_t>(window.levelsLeft, 0, static_cast<int64_t>(blocks - b)));
  const std::size_t splits = static_cast<std::size_t>(splitsLeft);
  auto empty = [&](const uint64_t* s) {
    for (std::size_t i = 0; i < words_; ++i) {
      if (s[i]) return false;
    }
    return true;
  };

  // Blocks b.. before each level: exactly u levels opened and v shares taken.
  for (std::size_t i = b; i <= blocks; ++i) {
    for (std::size_t u = 0; u <= levels; ++u) {
      for (std::size_t v = 0; v <= splits; ++v) std::memset(set(pre_, i, u, v), 0, words_ * sizeof(uint64_t));
    }
  }
  set(pre_, b, 0, 0)[0] = 1;
  // The current block's level costs no new level once held, and is no longer
  // required then.
  auto required = [&](std::size_t i) { return m.mustHold[m.at(t, i)] && !(i == b && window.held); };
  auto cost = [&](std::size_t i) -> std::size_t { return i == b && window.held ? 0 : 1; };
  // Shares counted against the teacher's splits for its take of the current
  // block with `shares` shares: the splits it must see taken there, whether
  // it gets one of their shares or not, are splits the later levels lose.
  const std::size_t forced = static_cast<std::size_t>(mustSplit_);
  auto used = [&](std::size_t shares) { return std::max(shares, forced); };
  for (std::size_t i = b; i < blocks; ++i) {
    for (std::size_t u = 0; u <= levels; ++u) {
      for (std::size_t v = 0; v <= splits; ++v) {
        const uint64_t* src = set(pre_, i, u, v);
        if (empty(src)) continue;
        if (!required(i)) {
          uint64_t* dst = set(pre_, i + 1, u, i == b ? used(0) : v);
          for (std::size_t w = 0; w < words_; ++w) dst[w] |= src[w];
        }
        if (u + cost(i) <= levels) {
          forEachTake(t, i, b, window, splits - v, [&](Poids amount, std::size_t shares) {
            orShifted(set(pre_, i + 1, u + cost(i), i == b ? used(shares) : v + shares), src, words_,
                      static_cast<uint64_t>(amount));
          });
        }
      }
    }
    for (std::size_t u = 0; u <= levels; ++u) {
      for (std::size_t v = 0; v <= splits; ++v) set(pre_, i + 1, u, v)[words_ - 1] &= topMask_;
    }
  }

  // Blocks after each level: at most u levels opened and v shares taken.
  for (std::size_t u = 0; u <= levels; ++u) {
    for (std::size_t v = 0; v <= splits; ++v) {
      uint64_t* s = set(suf_, blocks, u, v);
      std::memset(s, 0, words_ * sizeof(uint64_t));
      s[0] = 1;
    }
  }
  for (std::size_t i = blocks; i-- > b + 1;) {
    const bool required = m.mustHold[m.at(t, i)];
    for (std::size_t u = 0; u <= levels; ++u) {
      for (std::size_t v = 0; v <= splits; ++v) {
        uint64_t* dst = set(suf_, i, u, v);
        if (required) {
          std::memset(dst, 0, words_ * sizeof(uint64_t));
        } else {
          std::memcpy(dst, set(suf_, i + 1, u, v), words_ * sizeof(uint64_t));
        }
        if (u == 0) continue;
        forEachTake(t, i, b, window, v, [&](Poids amount, std::size_t shares) {
          orShifted(dst, set(suf_, i + 1, u - 1, v - shares), words_, static_cast<uint64_t>(amount));
        });
        dst[words_ - 1] &= topMask_;
      }
    }
  }

  // The sum of a set before and a set after, added to `out`: the sparser set
  // is walked bit by bit and the other shifted by each bit.
  auto addSum = [&](const uint64_t* before, const uint64_t* after, uint64_t* out) {
    int beforeBits = 0, afterBits = 0;
    for (std::size_t i = 0; i < words_; ++i) {
      beforeBits += bitCount(before[i]);
      afterBits += bitCount(after[i]);
    }
    const uint64_t* walked = afterBits < beforeBits ? after : before;
    const uint64_t* shifted = walked == after ? before : after;
    for (std::size_t i = 0; i < words_; ++i) {
      for (uint64_t bitsLeft = walked[i]; bitsLeft != 0; bitsLeft &= bitsLeft - 1) {
        orShifted(out, shifted, words_, i * 64 + static_cast<uint64_t>(__builtin_ctzll(bitsLeft)));
      }
    }
  };

  std::memset(rests, 0, (blocks - b) * restRows_ * words_ * sizeof(uint64_t));
  for (std::size_t level = b; level < blocks; ++level) {
    uint64_t* rows = &rests[(level - b) * restRows_ * words_];
    // Nothing of the level.
    const bool current = level == b;
    if (!required(level)) {
      for (std::size_t u = 0; u <= levels; ++u) {
        for (std::size_t v = 0; v <= splits; ++v) {
          const uint64_t* before = set(pre_, level, u, v);
          if (empty(before)) continue;
          const std::size_t taken = current ? used(0) : v;
          addSum(before, set(suf_, level + 1, levels - u, splits - taken), &rows[splitDim_ * words_]);
        }
      }
    }
    // Some pieces of it, q of them shares.
    for (std::size_t u = 0; u + cost(level) <= levels; ++u) {
      for (std::size_t v = 0; v <= splits; ++v) {
        const uint64_t* before = set(pre_, level, u, v);
        if (empty(before)) continue;
        for (std::size_t q = 0; q <= splits - v; ++q) {
          const std::size_t taken = current ? used(q) : v + q;
          addSum(before, set(suf_, level + 1, levels - u - cost(level), splits - taken), &rows[q * words_]);
        }
      }
    }
    for (std::size_t row = 0; row < restRows_; ++row) rows[row * words_ + words_ - 1] &= topMask_;
  }
}

// Every set of the levels left gets its whole weight, and each teacher takes
// of it between two bounds: at least its least takes of the set's levels
// added up (a level it requires, or the only ones it may still open, give
// it some) and what its window's bottom leaves after the most it can take of
// the other levels; at most the most of the set's levels, and its window's
// top less the least of the others. A teacher that can reach its window
// only through levels the others need as well shows here, where each level
// alone still adds up. Bounds from the kept takes of each level.
bool LevelTakes::setsFit(std::size_t b, std::size_t inBlock, const std::vector<Window>& windows) {
  const std::size_t blocks = m_->blocks.size();
  const std::size_t levels = blocks - b;
  if (levels < 2 || levels > kMaxSetLevels) return true;
  Poids weights[kMaxSetLevels];
  for (std::size_t i = 0; i < levels; ++i) {
    const LevelBlock& block = m_->blocks[b + i];
    weights[i] = static_cast<Poids>(i == 0 ? inBlock : block.count) * block.weight;
    if (weights[i] > kMaxLevelWeight) return true;  // its takes are not kept
  }
  const std::size_t sets = std::size_t{1} << levels;
  std::fill(setLeast_.begin(), setLeast_.begin() + static_cast<std::ptrdiff_t>(sets), 0);
  std::fill(setMost_.begin(), setMost_.begin() + static_cast<std::ptrdiff_t>(sets), 0);
  for (std::size_t t = 0; t < m_->teacherCount; ++t) {
    // Its least and most take of each level, and of each set.
    Poids least[kMaxSetLevels], most[kMaxSetLevels];
    for (std::size_t i = 0; i < levels; ++i) {
      const uint64_t* takes = takesOf(t, active_[t], b + i);
      least[i] = lowestBitIn(takes, 0, weights[i]);
      most[i] = highestBitIn(takes, 0, weights[i]);
      if (least[i] < 0) return false;
    }
    Poids allLeast = 0, allMost = 0;
    for (std::size_t i = 0; i < levels; ++i) {
      allLeast += least[i];
      allMost += most[i];
    }
    for (std::size_t set = 1; set < sets; ++set) {
      Poids inLeast = 0, inMost = 0;
      for (std::size_t i = 0; i < levels; ++i) {
        if (set >> i & 1) {
          inLeast += least[i];
          inMost += most[i];
        }
      }
      const Poids from = std::max(inLeast, windows[t].low - (allMost - inMost));
      const Poids to = std::min(inMost, windows[t].high - (allLeast - inLeast));
      if (from > to) return false;
      setLeast_[set] += from;
      setMost_[set] += to;
    }
  }
  for (std::size_t set = 1; set < sets; ++set) {
    Poids weight = 0;
    for (std::size_t i = 0; i < levels; ++i) weight += (set >> i & 1) ? weights[i] : 0;
    if (setLeast_[set] > weight || setMost_[set] < weight) return false;
  }
  return true;
}

}  // namespace velmora
