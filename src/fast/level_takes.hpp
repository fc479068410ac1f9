// What each teacher can take of each level left, and whether the levels can be
// shared out that way. At a block boundary no level left is held yet. For a
// teacher and a level L left, the takes of L are the weights a of L it can hold
// in some completion that brings its load into its window, given its levels
// left, the splits left and its per-level limits (the other teachers ignored).
// Every acceptable allocation gives each teacher one such take of L, and the
// takes add up to the whole weight of L's classes: when no choice of one take
// per teacher adds up to it, no acceptable allocation lies below the node.
// This sees what the per-teacher reach sets cannot: two teachers that can
// each reach their window only through the same level, which cannot feed both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fast_model.hpp"

namespace velmora {

class LevelTakes {
 public:
  // Weights 0 .. bits − 1 for load increases, as in the reach sets.
  void reset(const FastModel& model, std::size_t bits);

  // One teacher's situation at the node: the window of its load increase,
  // how many more levels it may open, and what it can still take of the
  // current block (pieces, and their kinds as in the reach sets); `held`:
  // it already holds the current block's level.
  struct Window {
    Poids low = 0, high = 0;
    int64_t levelsLeft = 0;
    bool held = false;
    std::size_t pieces = 0;
    unsigned kinds = 7;
    bool operator==(const Window& o) const {
      return low == o.low && high == o.high && levelsLeft == o.levelsLeft && held == o.held &&
             pieces == o.pieces && kinds == o.kinds;
    }
  };

  // False when, at a node of block b with `inBlock` of its classes left and
  // `splitsLeft` splits left, some level left cannot be shared out in takes
  // of the teachers' windows.
  bool feasible(std::size_t b, std::size_t inBlock, int64_t splitsLeft,
                const std::vector<Window>& windows);

  // Most splits the test follows; with more left it does not run.
  static constexpr int64_t kMaxSplits = 8;
  // Widest level weight (all its classes) the joint sum follows.
  static constexpr Poids kMaxLevelWeight = 4096;
  // Memory of the test's sets; past it the test is left off.
  static constexpr std::size_t kMaxBytes = std::size_t{4} << 20;

  std::size_t bytes() const {
    return (pre_.size() + suf_.size() + takes_.size() + sums_.size() + next_.size() + rests_.size()) *
           sizeof(uint64_t);
  }

 private:
  // Sets over increases, `words_` words each, indexed [block][levels][splits].
  uint64_t* set(std::vector<uint64_t>& sets, std::size_t block, std::size_t levels, std::size_t splits) {
    return &sets[((block * levelDim_ + levels) * splitDim_ + splits) * words_];
  }
  bool buildTeacher(std::size_t t, std::size_t slot, std::size_t b, int64_t splitsLeft, const Window& window);
  // What the rest of teacher t's levels can add around each level's take,
  // into `rests`: for level b + i, row i * restRows_ + q holds the increases
  // its other levels can bring when it takes q shares of the level, and row
  // i * restRows_ + splitDim_ those when it takes none of it.
  void buildRests(std::size_t t, std::size_t b, int64_t splitsLeft, const Window& window, uint64_t* rests);
  // The amounts (whole and share counts) teacher t can take of block `block`
  // (the current block b as the window says): calls f(amount, shares) for
  // each with at least one piece.
  template <class F>
  void forEachTake(std::size_t t, std::size_t block, std::size_t b, const Window& window,
                   std::size_t maxShares, F f) const;

  const FastModel* m_ = nullptr;
  bool enabled_ = false;
  std::size_t bits_ = 0, words_ = 0;
  uint64_t topMask_ = 0;
  std::size_t levelDim_ = 0, splitDim_ = 0;
  std::vector<uint64_t> pre_, suf_;  // per teacher in turn: blocks before, blocks after
  std::vector<uint64_t> takes_;      // [teacher][kept][block]: takes, over weights 0 .. level weight
  std::size_t takeWords_ = 0;
  std::vector<uint64_t> sums_, next_;
  // Bounds on what the teachers take of every set of the levels left, for
  // up to kMaxSetLevels levels left (setsFit).
  static constexpr std::size_t kMaxSetLevels = 8;
  std::vector<Poids> setLeast_, setMost_;  // [set of levels, as bits from the current block]
  bool setsFit(std::size_t b, std::size_t inBlock, const std::vector<Window>& windows);
  // Per teacher, its last kKeptBuilds builds (its last one only until the
  // search has made kBuildsBeforeKeeping): what each was built from, whether
  // every level had a take, and its takes in takes_. Between nodes a
  // teacher's window mostly stays the same or comes back to a recent one
  // (the others' loads narrow it), and its takes need no rebuilding.
  static constexpr std::size_t kKeptBuilds = 16;
  static constexpr int64_t kBuildsBeforeKeeping = 1024;
  void keep(std::size_t kept);
  std::size_t keptLater_ = 1;
  int64_t builds_ = 0;
  struct Built {
    bool valid = false, ok = false;
    std::size_t block = 0;
    int64_t splits = 0, mustSplit = 0;
    Window window;
  };
  // Splits the current block's classes left must take (none of its
  // teachers can take them whole), set by feasible() for its builds.
  int64_t mustSplit_ = 0;
  std::vector<Built> built_;          // [teacher][kept]
  std::vector<std::size_t> active_;   // per teacher: the kept build in use
  std::vector<std::size_t> nextKept_; // per teacher: the kept build replaced next
  std::size_t kept_ = 1;              // builds kept per teacher
  // Per teacher, its last kKeptShapes rests (buildRests), which depend on
  // its window only through its levels left and, of the current block, its
  // pieces and kinds and whether it holds the level: the window's bounds
  // move from node to node, these mostly do not.
  static constexpr std::size_t kKeptShapes = 8;
  struct Shape {
    bool valid = false, held = false;
    std::size_t block = 0, levels = 0, pieces = 0;
    int64_t splits = 0, mustSplit = 0;
    unsigned kinds = 0;
    bool operator==(const Shape& o) const {
      return valid == o.valid && held == o.held && block == o.block && levels == o.levels &&
             pieces == o.pieces && splits == o.splits && mustSplit == o.mustSplit && kinds == o.kinds;
    }
  };
  Shape shapeOf(std::size_t b, int64_t splitsLeft, const Window& window) const;
  std::size_t restRows_ = 0, restWords_ = 0;  // rows per level; words per shape
  std::size_t shapesKept_ = 0;                // per teacher; 0: one scratch shape rebuilt each time
  std::vector<Shape> shapes_;                 // [teacher][kept]
  std::vector<std::size_t> nextShape_;        // per teacher: the kept shape replaced next
  std::vector<uint64_t> rests_;               // [teacher][kept] shapes, or the scratch one
  uint64_t* takesOf(std::size_t t, std::size_t slot, std::size_t block) {
    return &takes_[((t * kept_ + slot) * m_->blocks.size() + block) * takeWords_];
  }
};

}  // namespace velmora
