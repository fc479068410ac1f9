// Whether a counting model (best/count_model.hpp) has any allocation at all,
// without counting them: for each split vector, a walk over the teachers, each
// taking a number of pieces of each kind at each level out of what the earlier
// ones left, that stops at the first allocation and remembers the states
// (pieces left, pairing slack) from which the later teachers cannot finish.
// Counting would visit every state that finishes; where allocations are many,
// this walk meets one early.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "count_model.hpp"

namespace velmora::fast_walk {

class ExistWalk {
 public:
  enum class Answer { kNone, kSome, kUnknown };

  // kNone when `model` has no allocation, kSome when it has one, kUnknown when
  // the walk used `budget` of the thread's CPU time, `stop` was raised, or the
  // model is beyond what the walk packs (more than four levels, 63 pieces of a
  // kind, 255 teachers).
  // `resume`: the same model as the last ask, which answered kUnknown: the
  // walk goes on from the split vector it stopped in, with the states it had
  // proven failed there, instead of starting again.
  // What the teachers may still take of the model's first level, asked
  // inside it, per teacher: pieces at most, whether whole classes are still
  // open to it (the walk deals a level's classes in a fixed order of
  // options, so a teacher before the last one placed takes no more wholes),
  // and whether it holds the level already (it then does not count among
  // the levels the model leaves it).
  struct FirstLevel {
    std::vector<int64_t> mostPieces;
    std::vector<uint8_t> noWholes, held;
  };
  Answer exists(const best::CountModel& model, std::chrono::nanoseconds budget,
                const std::atomic<bool>* stop, bool resume = false, const FirstLevel* first = nullptr);
  // After kUnknown: whether a later ask with more time may answer, i.e. the
  // walk ran out of time or was stopped, not beyond what it packs nor at its
  // cap of failed states.
  bool mayResume() const { return cut_ && !full_; }
  // Choices kept of one teacher, kMostChoices unless a test lowers it: beyond,
  // the teacher is not listed and comes last, where only the most it can take
  // of each set of levels is read of its choices; a second such teacher
  // leaves the model to the search, since listing its choices would cost more
  // than the walk can save. Measured on "climb school 1005": one teacher of
  // 148 k choices, the others 2-9 k; with it unlisted, the model proves the
  // request empty in about 0.13 s.
  static constexpr std::size_t kMostChoices = 100000;
  void keepChoicesUpTo(std::size_t most) { mostKept_ = most; }
  // Whether the last listing left one teacher unlisted.
  bool leftOneUnlisted() const { return leftOneUnlisted_; }

 private:
  static constexpr std::size_t kLevels = 4;
  static constexpr int kKinds = best::kMaxKinds;
  // Pieces a teacher takes of each kind at each level, at most kMostPieces
  // (63) each: stored narrow, since a teacher may have many choices.
  struct Choice {
    Poids load = 0;  // the weight of its pieces
    int8_t count[kLevels][kKinds] = {};
    void widen(int64_t out[kLevels][kKinds]) const {
      for (std::size_t b = 0; b < kLevels; ++b) {
        for (int k = 0; k < kKinds; ++k) out[b][k] = count[b][k];
      }
    }
  };
  struct State {
    int64_t left[kLevels][kKinds] = {};
    int64_t slack[kLevels] = {};
  };
  struct Key {
    uint64_t a = 0, b = 0;
    bool operator==(const Key& o) const { return a == o.a && b == o.b; }
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const {
      return static_cast<std::size_t>(k.a * 0x9e3779b97f4a7c15ull ^ (k.b + 0x632be59bd9b4e019ull + (k.a << 6)));
    }
  };

  bool listChoices(std::size_t t, const int64_t most[kLevels][kKinds]);
  void scarceLevelFirst(std::vector<std::size_t>& byChoices) const;
  bool splitVector(const std::vector<int64_t>& splits, bool keepFailed);
  bool from(std::size_t position, const State& state);
  bool lastTakesAll(const State& state) const;
  bool pairingHolds(const State& state) const;
  void take(const int64_t count[kLevels][kKinds], const State& from, State& to) const;
  bool valid(std::size_t t, const int64_t count[kLevels][kKinds], const int64_t* splits,
             Poids& load) const;
  Key key(std::size_t position, const State& state) const;
  bool outOfTime();

  const best::CountModel* model_ = nullptr;
  const FirstLevel* first_ = nullptr;  // the ask's, or nullptr
  // Teacher t's limits at level b: pieces at most, whether wholes are open,
  // whether holding it counts as one more level.
  int64_t mostPieces(std::size_t t, std::size_t b) const;
  bool wholesOpen(std::size_t t, std::size_t b) const;
  bool countsAsLevel(std::size_t t, std::size_t b) const {
    return first_ == nullptr || b != 0 || first_->held[t] == 0;
  }
  std::size_t levels_ = 0;
  std::chrono::nanoseconds deadline_{0};  // on the thread's CPU clock
  const std::atomic<bool>* stop_ = nullptr;
  int countdown_ = 0;
  int checkEvery_ = 0;  // steps between readings of the clock
  bool cut_ = false;
  bool full_ = false;  // cut at the cap of failed states
  std::vector<int64_t> splits_;
  std::vector<std::vector<Choice>> all_;     // per teacher: its choices out of every piece
  std::vector<std::vector<const Choice*>> choices_;  // per teacher: those that fit the split vector, lightest first
  std::vector<std::size_t> order_;           // the teachers but the last, fewest choices first
  std::size_t last_ = 0;                     // the teacher that takes what is left
  std::vector<std::size_t> choiceCount_;     // per teacher: its choices
  std::size_t unlisted_ = 0;                 // the teacher whose choices are not kept, or n
  std::size_t mostKept_ = kMostChoices;
  bool leftOneUnlisted_ = false;
  std::vector<Poids> leastFrom_, mostFrom_;  // per position: loads the teachers from it on need and allow
  // Per position and set of levels (bit b: level b), [position * kLevelSets +
  // set]: the most weight of those levels the teachers from that position on
  // can take, and the least they must take of them to reach their minimum,
  // over their choices that fit the split vector.
  static constexpr std::size_t kLevelSets = std::size_t{1} << kLevels;
  std::vector<Poids> setMostFrom_, setLeastFrom_;
  Poids lastSetMost_[kLevelSets] = {};  // the same of the last teacher, over all its choices
  void raiseSetMost(const Choice& choice, Poids most[kLevelSets]) const;
  void boundLevelSets();
  bool levelSetsFit(const Poids levelWeight[kLevels], std::size_t position) const;
  std::unordered_set<Key, KeyHash> failed_;
  std::size_t splitVectorsDone_ = 0;  // of an ask that ran out of time: split vectors it finished
  bool listed_ = false;  // all_, order_ and the bounds from them hold the last ask's model
  Answer listAll(const best::CountModel& model);
};

}  // namespace velmora::fast_walk
