// The pieces the teachers still need, with the current block's classes
// shared among them. mayComplete counts each teacher's fewest pieces on its
// own, heaviest first, so every teacher below its minimum may count on the
// current block's classes, the heaviest left (blocks come by weight). Near a
// block's end several teachers can each need one of its last classes to
// reach their minimums in few enough pieces, or to hold the level they
// require, and only one gets each class: mixes of a level's classes that
// leave the teachers too far below their minimums for the classes after it
// were cut only at the next boundary, one by one. Here each teacher's fewest
// pieces are counted for every share of the block's classes it may get (in
// half-classes: a whole takes two, a share one), and the block's half-classes
// are dealt among the teachers by a small dynamic programme. In every
// acceptable completion each teacher gets some number of them, so its pieces
// are at least its count for that number, and all the pieces come from the
// classes left: one a class, two when it is split.
#include <algorithm>

#include "search_walk.hpp"

namespace velmora::fast_walk {

// The fewest pieces that bring teacher t up by `missing`, with `wholes`
// wholes and `shares` shares of the current block b (weights `whole` and
// `share`) and the later blocks' classes within its per-level limit,
// heaviest first (the fewest pieces reaching a sum take the heaviest ones).
// Its levels left are not counted, except that with none left it takes no
// later level; kNoWay when they cannot reach it.
int64_t FastSearch::fewestPieces(std::size_t t, std::size_t b, Poids missing, int64_t wholes, Poids whole,
                                 int64_t shares, Poids share, bool laterLevels) const {
  const std::size_t blockTotal = m_.blocks.size();
  Poids gathered = 0;
  int64_t needed = 0;
  auto gather = [&](Poids piece, int64_t available) {
    if (piece <= 0 || available <= 0 || gathered >= missing) return;
    const int64_t taken = std::min<int64_t>(available, (missing - gathered + piece - 1) / piece);
    gathered += taken * piece;
    needed += taken;
  };
  gather(whole, wholes);
  for (std::size_t next = laterLevels ? nextTakeable_[t * (blockTotal + 1) + b] : blockTotal;
       next < blockTotal && gathered < missing; next = nextTakeable_[t * (blockTotal + 1) + next]) {
    const LevelBlock& later = m_.blocks[next];
    if (share >= later.weight) {
      gather(share, shares);
      shares = 0;
    }
    gather(later.weight, std::min<int64_t>(static_cast<int64_t>(later.count), m_.maxPerLevel[t]));
  }
  gather(share, shares);
  return gathered >= missing ? needed : kNoWay;
}

// Teacher t's pieces when it takes `taken` pieces of block b weighing
// `weight`: those, and the fewest of the later blocks for the rest of its
// missing weight; kNoWay when they cannot reach it. A piece of the block is
// a piece even where the load needs no more.
int64_t FastSearch::piecesTaking(std::size_t t, std::size_t b, const Need& need, Poids weight,
                                 int64_t taken) const {
  const int64_t later = fewestPieces(t, b, std::max<Poids>(need.missing - weight, 0), 0, 0, 0, 0, need.later);
  return later >= kNoWay ? kNoWay : later + taken;
}

// At node (k, firstOption) of block b: false when the teachers below their
// minimums, and those that require the block's level and hold none of it,
// need more pieces than the classes left can make, however the block's
// classes left are shared among them.
bool FastSearch::piecesSuffice(std::size_t k, std::size_t b, std::size_t firstOption) {
  // Where it rarely cuts at this depth, it runs only now and then.
  Tally& tally = supplyTally_[k];
  if (tally.rests(8, tally.tried >= 16)) return true;
  ++tally.tried;
  if (!piecesSufficeAlways(k, b, firstOption)) {
    ++tally.cut;
    return false;
  }
  return true;
}

bool FastSearch::piecesSufficeAlways(std::size_t k, std::size_t b, std::size_t firstOption) {
  const LevelBlock& block = m_.blocks[b];
  const int64_t classesLeft = static_cast<int64_t>(m_.classCount - k);
  const int64_t inBlock = static_cast<int64_t>(block.start + block.count - k);
  const int64_t splitsLeft = std::min<int64_t>(m_.maxSplits - s_.currentShared, classesLeft);
  const int64_t room = classesLeft + splitsLeft;
  const int64_t halves = 2 * inBlock;
  if (halves > kMaxSupplyHalves) return true;
  const std::size_t width = static_cast<std::size_t>(halves) + 1;

  // First each teacher on its own: its fewest pieces with every piece of
  // the block it may take, and with as few half-classes as it can (none, or
  // one piece where it must hold the level). The first sum over the room
  // proves the cut; the second within it, with the half-classes it uses
  // within the block's, proves there is no cut.
  int64_t best = 0, few = 0, fewHalves = 0;
  auto describe = [&](std::size_t t, Need& need) {
    const int64_t count = levelCount(t, block.level);
    need.mustTake = count == 0 && m_.mustHold[m_.at(t, b)];
    need.missing = m_.minLoad[t] - s_.teacherPoids[t];
    if (need.missing <= 0 && !need.mustTake) return false;
    const int64_t levelsLeft = m_.maxLevels[t] - s_.teacherLevelsHeld[t];
    need.later = levelsLeft > 0;
    const unsigned kinds = pieceKinds(t, block, firstOption);
    need.pieces = 0;
    if (m_.mayTake[m_.at(t, b)] && (count > 0 || levelsLeft > 0)) {
      need.pieces = std::max<int64_t>(0, std::min(inBlock, m_.maxPerLevel[t] - count));
    }
    need.wholes = (kinds & kWholeClass) ? need.pieces : 0;
    need.shares = (kinds & (kFirstShare | kSecondShare)) ? std::min(need.pieces, splitsLeft) : 0;
    need.share = (kinds & kSecondShare) ? block.secondShare : block.firstShare;
    need.kinds = kinds;
    return true;
  };
  // Teacher t's pieces with `wholes` and `shares` of the block.
  auto piecesWith = [&](std::size_t t, const Need& need, int64_t wholes, int64_t shares) {
    if (need.mustTake && wholes + shares == 0) return kNoWay;
    return piecesTaking(t, b, need, wholes * block.weight + shares * need.share, wholes + shares);
  };
  bool anyNeeds = false;
  for (std::size_t t = 0; t < n_; ++t) {
    Need& need = needs_[t];
    need.counted = describe(t, need);
    if (!need.counted) continue;
    anyNeeds = true;
    // Every piece it may take offered, none of them forced on it.
    const int64_t mostWholes = std::min(need.wholes, inBlock);
    const int64_t mostShares = std::min(need.shares, need.pieces - mostWholes);
    const int64_t all = fewestPieces(t, b, std::max<Poids>(need.missing, 0), mostWholes, block.weight,
                                     mostShares, need.share, need.later);
    if (all >= kNoWay) return false;
    best += std::max<int64_t>(all, need.mustTake ? 1 : 0);
    // As few half-classes as it can.
    int64_t wholes = 0, shares = 0;
    if (need.mustTake) (need.shares > 0 ? shares : wholes) = 1;
    if (need.mustTake && need.wholes + need.shares == 0) return false;
    const int64_t some = piecesWith(t, need, wholes, shares);
    few = some >= kNoWay || few >= kNoWay ? kNoWay : few + some;
    fewHalves += 2 * wholes + shares;
  }
  if (!anyNeeds) return true;
  if (best > room) return false;
  // The block's pieces that go to teachers not counted here are pieces too:
  // h of its half-classes dealt to the counted teachers leave the rest to
  // others, a piece a class (two while wholes are closed to everyone).
  const bool wholesOpen = firstOption < n_;
  auto others = [&](int64_t h) { return wholesOpen ? (halves - h + 1) / 2 : halves - h; };
  // Unequal shares: each split makes one lighter and one heavier share, so
  // the teachers cannot all count on the heavier one.
  if (block.firstShare != block.secondShare && inBlock <= kMaxPairClasses) {
    return sharesOfEachKindSuffice(b, inBlock, room, wholesOpen);
  }
  if (few <= room - others(fewHalves) && fewHalves <= halves) return true;

  // Per teacher: its fewest pieces with h half-classes of the block at most,
  // in supply_[t * width + h].
  for (std::size_t t = 0; t < n_; ++t) {
    const Need& need = needs_[t];
    if (!need.counted) continue;
    int64_t* fewest = &supply_[t * width];
    std::fill(fewest, fewest + width, kNoWay);
    for (int64_t wholes = 0; wholes <= need.wholes && 2 * wholes <= halves; ++wholes) {
      for (int64_t shares = 0;
           shares <= need.shares && wholes + shares <= need.pieces && 2 * wholes + shares <= halves; ++shares) {
        int64_t& at = fewest[2 * wholes + shares];
        at = std::min(at, piecesWith(t, need, wholes, shares));
      }
    }
    for (int64_t h = 1; h <= halves; ++h) fewest[h] = std::min(fewest[h], fewest[h - 1]);
  }

  // Deal the half-classes: dealt_[h], the fewest pieces of the teachers so
  // far with h half-classes among them.
  std::fill(dealt_.begin(), dealt_.begin() + static_cast<std::ptrdiff_t>(width), kNoWay);
  dealt_[0] = 0;
  for (std::size_t t = 0; t < n_; ++t) {
    if (!needs_[t].counted) continue;
    const int64_t* fewest = &supply_[t * width];
    std::fill(nextDealt_.begin(), nextDealt_.begin() + static_cast<std::ptrdiff_t>(width), kNoWay);
    for (int64_t h = 0; h <= halves; ++h) {
      if (dealt_[h] >= kNoWay) continue;
      for (int64_t mine = 0; h + mine <= halves; ++mine) {
        if (fewest[mine] >= kNoWay) continue;
        nextDealt_[h + mine] = std::min(nextDealt_[h + mine], dealt_[h] + fewest[mine]);
      }
    }
    std::swap(dealt_, nextDealt_);
  }
  for (int64_t h = 0; h <= halves; ++h) {
    if (dealt_[h] < kNoWay && dealt_[h] + others(h) <= room) return true;
  }
  return false;
}

// piecesSufficeAlways for a block of unequal shares: the first (lighter)
// and second (heavier) half-classes are dealt apart, a whole taking one of
// each, so that a split gives its heavier share to one teacher only. Needs
// from piecesSufficeAlways' description of the teachers (needs_).
bool FastSearch::sharesOfEachKindSuffice(std::size_t b, int64_t inBlock, int64_t room, bool wholesOpen) {
  const LevelBlock& block = m_.blocks[b];
  const std::size_t side = static_cast<std::size_t>(inBlock) + 1;
  const std::size_t cells = side * side;
  std::fill(pairDealt_.begin(), pairDealt_.begin() + static_cast<std::ptrdiff_t>(cells), kNoWay);
  pairDealt_[0] = 0;
  for (std::size_t t = 0; t < n_; ++t) {
    const Need& need = needs_[t];
    if (!need.counted) continue;
    // Its takings: (first half-classes, second half-classes, fewest pieces),
    // a whole counting one of each.
    pairTakings_.clear();
    const unsigned kinds = need.kinds;
    const int64_t mostFirsts = (kinds & kFirstShare) ? need.shares : 0;
    const int64_t mostSeconds = (kinds & kSecondShare) ? need.shares : 0;
    for (int64_t wholes = 0; wholes <= need.wholes; ++wholes) {
      for (int64_t firsts = 0; firsts <= mostFirsts && wholes + firsts <= inBlock; ++firsts) {
        for (int64_t seconds = 0; seconds <= mostSeconds && wholes + seconds <= inBlock &&
                                  firsts + seconds <= need.shares && wholes + firsts + seconds <= need.pieces;
             ++seconds) {
          const int64_t taken = wholes + firsts + seconds;
          if (need.mustTake && taken == 0) continue;
          const int64_t pieces = piecesTaking(
              t, b, need, wholes * block.weight + firsts * block.firstShare + seconds * block.secondShare, taken);
          if (pieces >= kNoWay) continue;
          pairTakings_.push_back(
              {static_cast<std::size_t>(wholes + firsts), static_cast<std::size_t>(wholes + seconds), pieces});
        }
      }
    }
    if (pairTakings_.empty()) return false;
    // Deal them: pairDealt_[firsts * side + seconds], the fewest pieces of
    // the teachers so far with that many half-classes of each kind.
    std::fill(nextPairDealt_.begin(), nextPairDealt_.begin() + static_cast<std::ptrdiff_t>(cells), kNoWay);
    bool any = false;
    for (std::size_t f = 0; f < side; ++f) {
      for (std::size_t s = 0; s < side; ++s) {
        const int64_t soFar = pairDealt_[f * side + s];
        if (soFar >= kNoWay) continue;
        for (const PairTaking& mine : pairTakings_) {
          if (f + mine.firsts >= side || s + mine.seconds >= side) continue;
          int64_t& at = nextPairDealt_[(f + mine.firsts) * side + s + mine.seconds];
          at = std::min(at, soFar + mine.pieces);
          any = true;
        }
      }
    }
    if (!any) return false;
    std::swap(pairDealt_, nextPairDealt_);
  }
  for (std::size_t f = 0; f < side; ++f) {
    for (std::size_t s = 0; s < side; ++s) {
      const int64_t dealt = pairDealt_[f * side + s];
      if (dealt >= kNoWay) continue;
      const int64_t firstsLeft = inBlock - static_cast<int64_t>(f);
      const int64_t secondsLeft = inBlock - static_cast<int64_t>(s);
      const int64_t others = wholesOpen ? std::max(firstsLeft, secondsLeft) : firstsLeft + secondsLeft;
      if (dealt + others <= room) return true;
    }
  }
  return false;
}

}  // namespace velmora::fast_walk
