#include "best.hpp"

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "count_walk.hpp"
#include "first_met.hpp"
#include "listing.hpp"
#include "model.hpp"

namespace velmora::best {

namespace {

using Order = std::array<std::size_t, kCriteria>;
constexpr std::size_t kPart = static_cast<std::size_t>(Criterion::kPartages);
// Bytes of one combination counted (a map node) and of one split vector
// kept, as the allocator hands them out.
constexpr std::size_t kMapEntryBytes = 96;
constexpr std::size_t kSplitVectorBytes = 96;
// The time value by value is given before profiles. By sharing it is given
// more: each value is a set of split vectors, counted by plain walks, and it
// is most often the cheaper way.
constexpr std::chrono::milliseconds kValueByValueFirst{100};
constexpr std::chrono::milliseconds kValueByValueFirstPartages{1500};
// The time ranking by counting every allocation is given before ranking
// without counting them all (where there are more than exactTotalUpTo).
// By sharing only what most requests need: a value of it is a set of split
// vectors, and the walks that stop at the first allocation find each at once.
constexpr std::chrono::milliseconds kCountingAllFirst{150};
// The time a count that stops just past exactTotalUpTo is given to tell
// requests far beyond it, which go straight to ranking without counting all.
constexpr std::chrono::milliseconds kManyAtOnce{30};
// Counting all is first given this much of its time, before that count:
// most requests end within it.
constexpr std::chrono::milliseconds kMostRequests{5};
// Criteria with more values than this are searched one range at a time.
constexpr int64_t kMostSpreadValues = 2048;

// One allocation kept for the answer.
struct Ranked {
  CriteriaValues values;
  std::vector<uint32_t> searchOrder;
  std::vector<ClassAssignment> placements;
};

// The `keep` allocations the search meets first among those offered: a
// max-heap on the search order while more are offered than kept.
class FirstMetKept {
 public:
  explicit FirstMetKept(std::size_t keep) : keep_(keep) {}

  void offer(Ranked r) {
    if (heap_.size() < keep_) {
      heap_.push_back(std::move(r));
      std::push_heap(heap_.begin(), heap_.end(), later);
    } else if (!heap_.empty() && r.searchOrder < heap_.front().searchOrder) {
      std::pop_heap(heap_.begin(), heap_.end(), later);
      heap_.back() = std::move(r);
      std::push_heap(heap_.begin(), heap_.end(), later);
    }
  }

  // Appends them to `out` in the search's order.
  void moveTo(std::vector<Ranked>& out) {
    std::sort_heap(heap_.begin(), heap_.end(), later);
    for (Ranked& r : heap_) out.push_back(std::move(r));
    heap_.clear();
  }

 private:
  static bool later(const Ranked& a, const Ranked& b) { return a.searchOrder < b.searchOrder; }
  std::size_t keep_;
  std::vector<Ranked> heap_;
};

// Ranks by counting: descends the criteria in comparison order, and at each
// step finds the next value that some allocation has (a count above zero over
// a range of values proves the range holds one), then counts those with it.
// A value whose allocations all fit in what is still wanted is listed whole;
// one with more is split by the next criterion; with every criterion fixed,
// the search's order decides among the rest.
class Ranker {
 public:
  Ranker(const CountModel& model, std::size_t classCount, const Order& order, Watch& watch)
      : model_(model), classCount_(classCount), order_(order), watch_(watch) {
    computeValueBounds();
  }

  // The allocations within the query, or `cap` when there are that many or
  // more: a small cap ends the walks as soon as that many are found.
  uint64_t count(const Query& query, uint64_t cap = kCountCeiling) {
    uint64_t total = 0;
    auto countWith = [&](const std::vector<int64_t>& splits) {
      CountWalk walk(model_, splits, query, watch_);
      walk.limitCount(cap - total);
      total = addCounts(total, walk.count());
      return total < cap && !watch_.wasCut();
    };
    if (cap == kCountCeiling) {
      forEachSplitVector(model_, query[kPart], countWith);
    } else {
      // Stopping at a cap: the split vectors with the most split classes
      // first, which have the most pieces to share out and most often the
      // most allocations, so that the cap is reached sooner.
      std::vector<std::vector<int64_t>> all;
      forEachSplitVector(model_, query[kPart], [&](const std::vector<int64_t>& splits) {
        all.push_back(splits);
        return true;
      });
      auto splitTotal = [](const std::vector<int64_t>& splits) {
        int64_t sum = 0;
        for (int64_t k : splits) sum += k;
        return sum;
      };
      std::stable_sort(all.begin(), all.end(), [&](const auto& a, const auto& b) { return splitTotal(a) > splitTotal(b); });
      for (const std::vector<int64_t>& splits : all) {
        if (!countWith(splits)) break;
      }
    }
    total = std::min(total, cap);
    seenAtLeast_ = std::max(seenAtLeast_, total);
    return total;
  }

  // Ranks without counting every allocation: each value is found by walks
  // that stop at the first allocation they meet, and counted only as far as
  // telling whether it holds more than is still wanted, so the walks enter
  // only states that can still end within the values sought.
  void rankWithoutCountingAll() { bounded_ = true; }

  // Appends the best `need` allocations within `query`, best first.
  void collect(std::size_t depth, Query query, std::size_t need, std::vector<Ranked>& out) {
    if (depth == kCriteria) {
      keepFirstMet(query, need, out);
      return;
    }
    const std::size_t criterion = order_[depth];
    const int64_t top = high_[criterion];
    std::vector<uint64_t> byValue;
    const bool spread = !bounded_ && countByValue(query, criterion, byValue);
    if (watch_.wasCut()) return;
    if (spread && depth == 0) {
      // Nothing fixed yet: these are all the allocations.
      total_ = 0;
      for (uint64_t c : byValue) total_ = addCounts(total_, c);
      haveTotal_ = true;
    }
    int64_t from = low_[criterion];
    while (need > 0 && from <= top && !watch_.wasCut()) {
      uint64_t found = 0;
      int64_t value = from;
      if (spread) {
        while (value <= top && byValue[static_cast<std::size_t>(value)] == 0) ++value;
        if (value <= top) found = byValue[static_cast<std::size_t>(value)];
      } else {
        value = nextValue(query, criterion, from, top, need, found);
      }
      if (value > top || watch_.wasCut()) return;
      // Nothing lies in [from, value − 1]: bounded above only when from is
      // the lowest value, the walks can share what they prove dead.
      query[criterion] = bounded_ ? Range{from, value} : Range{value, value};
      if (found > need) {
        collect(depth + 1, query, need, out);
        return;
      }
      std::vector<Ranked> bucket;
      listInto(query, bucket);
      if (watch_.wasCut()) return;
      std::sort(bucket.begin(), bucket.end(), [&](const Ranked& a, const Ranked& b) {
        if (ranksBefore(a.values, b.values, order_)) return true;
        if (ranksBefore(b.values, a.values, order_)) return false;
        return a.searchOrder < b.searchOrder;
      });
      for (Ranked& r : bucket) out.push_back(std::move(r));
      need -= bucket.size();
      query[criterion] = Range{};
      from = value + 1;
    }
  }

  // Whether every criterion the walk decides fits the 16 bits of a profile
  // lane (and leaves the lane's top for "no overtime").
  bool profilesFit() const {
    for (std::size_t c = 0; c < kCriteria; ++c) {
      if (c != kPart && high_[c] >= kMostSpreadValues) return false;
    }
    return true;
  }

  // Ranks by whole profiles: one walk per split vector counts the
  // allocations of every combination of criteria at once, so the ranking is
  // read from those counts in comparison order; a combination whose
  // allocations all fit in what is still wanted is listed whole, and the
  // first one with more keeps those the search meets first. False when the
  // profiles outgrew their memory: nothing is added and the time bound still
  // runs, so the caller ranks value by value instead.
  bool collectByProfiles(std::size_t need, std::size_t memory, std::vector<Ranked>& out) {
    profileMemory_ = memory;
    Watch trial = watch_;
    std::vector<Ranked> found;
    bool outgrown = false;
    collectByProfiles(trial, need, found, outgrown);
    if (outgrown) return false;
    watch_ = trial;
    for (Ranked& r : found) out.push_back(std::move(r));
    return true;
  }

  void collectByProfiles(Watch& watch, std::size_t need, std::vector<Ranked>& out, bool& outgrown) {
    static const Query kAnything{};
    std::deque<std::vector<int64_t>> splitVectors;
    std::vector<std::vector<CountWalk::ProfileCount>> roots;
    std::map<CriteriaValues, uint64_t> byValues;
    uint64_t seen = 0;
    // What is kept from one walk to the next (roots, combinations, split
    // vectors) and each walk's profiles share one memory budget.
    std::size_t held = 0;
    auto budgetLeft = [&] { return held < profileMemory_ ? profileMemory_ - held : 0; };
    forEachSplitVector(model_, Range{}, [&](const std::vector<int64_t>& splits) {
      CountWalk walk(model_, splits, kAnything, watch);
      walk.limitProfileMemory(budgetLeft());
      std::vector<CountWalk::ProfileCount> root = walk.countByProfile();
      outgrown = outgrown || walk.outgrew();
      if (watch.wasCut()) return false;
      for (const CountWalk::ProfileCount& entry : root) {
        auto [at, added] = byValues.try_emplace(valuesOf(splits, entry.profile), 0);
        at->second = addCounts(at->second, entry.count);
        seen = addCounts(seen, entry.count);
        held += added ? kMapEntryBytes : 0;
      }
      if (!root.empty()) {
        held += root.capacity() * sizeof(CountWalk::ProfileCount) + kSplitVectorBytes;
        splitVectors.push_back(splits);
        roots.push_back(std::move(root));
      }
      if (held > profileMemory_) {
        outgrown = true;
        watch.giveUp();
      }
      return !outgrown;
    });
    if (outgrown) return;
    total_ = seen;
    seenAtLeast_ = std::max(seenAtLeast_, seen);
    if (watch.wasCut()) return;
    haveTotal_ = true;

    std::vector<std::pair<CriteriaValues, uint64_t>> combinations(byValues.begin(), byValues.end());
    held += combinations.size() * sizeof(combinations[0]);
    std::sort(combinations.begin(), combinations.end(),
              [&](const auto& a, const auto& b) { return ranksBefore(a.first, b.first, order_); });
    // The combinations shown: in rank order, until they hold `need`; the
    // last one may hold more, and gives the ones the search meets first.
    std::map<CriteriaValues, std::size_t> shown;  // values → rank
    std::vector<std::size_t> wanted;              // per rank: how many of it are kept
    for (const auto& [values, count] : combinations) {
      if (need == 0) break;
      const std::size_t keep = static_cast<std::size_t>(std::min<uint64_t>(count, need));
      shown.emplace(values, wanted.size());
      wanted.push_back(keep);
      need -= keep;
    }
    // One walk per split vector lists all its allocations of the shown
    // combinations; each combination keeps those the search meets first.
    std::vector<FirstMetKept> buckets;
    for (std::size_t keep : wanted) buckets.emplace_back(keep);
    for (std::size_t i = 0; i < splitVectors.size() && !watch.wasCut(); ++i) {
      std::unique_ptr<CountWalk> walk;
      for (const CountWalk::ProfileCount& entry : roots[i]) {
        const auto rank = shown.find(valuesOf(splitVectors[i], entry.profile));
        if (rank == shown.end()) continue;
        FirstMetKept& bucket = buckets[rank->second];
        if (!walk) {
          walk = std::make_unique<CountWalk>(model_, splitVectors[i], kAnything, watch);
          walk->limitProfileMemory(budgetLeft());
        }
        walk->listProfile(entry.profile, [&](const CountedAllocation& allocation) {
          bucket.offer(ranked(allocation));
          return true;
        });
        if (walk->outgrew()) {
          outgrown = true;
          return;
        }
      }
    }
    if (watch.wasCut()) return;
    for (FirstMetKept& bucket : buckets) bucket.moveTo(out);
  }

  uint64_t seenAtLeast() const { return seenAtLeast_; }
  // The number of all allocations, counted once.
  uint64_t total() { return haveTotal_ ? total_ : count(Query{}); }

 private:
  // The allocations within the query by value of `criterion`, which it
  // leaves free, in one walk per split vector. False when that cannot be
  // done in one walk (too many values, or the spread of overtime while the
  // largest is not fixed); the values are then found one range at a time.
  bool countByValue(const Query& query, std::size_t criterion, std::vector<uint64_t>& byValue) {
    const int64_t top = high_[criterion];
    if (top >= kMostSpreadValues) return false;
    const auto values = static_cast<std::size_t>(top + 1);
    byValue.assign(values, 0);
    const Criterion which = static_cast<Criterion>(criterion);
    constexpr std::size_t kHsa = static_cast<std::size_t>(Criterion::kHsaMax);
    const Range& hsa = query[kHsa];
    if (which == Criterion::kEcartHsa && !(hsa.bounded() && hsa.lo == hsa.hi)) {
      // The spread needs the largest overtime fixed: spread by it first,
      // then by the spread within each of its values.
      std::vector<uint64_t> byLargest;
      if (!countByValue(query, kHsa, byLargest)) return false;
      Query withLargest = query;
      std::vector<uint64_t> within;
      for (std::size_t m = 0; m < byLargest.size() && !watch_.wasCut(); ++m) {
        if (byLargest[m] == 0) continue;
        withLargest[kHsa] = Range{static_cast<int64_t>(m), static_cast<int64_t>(m)};
        if (!countByValue(withLargest, criterion, within)) return false;
        for (std::size_t v = 0; v < values; ++v) byValue[v] = addCounts(byValue[v], within[v]);
      }
      return true;
    }
    forEachSplitVector(model_, which == Criterion::kPartages ? Range{} : query[kPart],
                       [&](const std::vector<int64_t>& splits) {
      CountWalk walk(model_, splits, query, watch_);
      if (which == Criterion::kPartages) {
        int64_t splitTotal = 0;
        for (int64_t k : splits) splitTotal += k;
        if (splitTotal <= top) byValue[static_cast<std::size_t>(splitTotal)] =
            addCounts(byValue[static_cast<std::size_t>(splitTotal)], walk.count());
        return !watch_.wasCut();
      }
      const std::vector<uint64_t> spread = walk.countByValue(which, values);
      for (std::size_t v = 0; v < spread.size(); ++v) {
        if (spread[v] == 0) continue;
        // The spread of overtime is the fixed largest minus the smallest;
        // with no teacher at all (the last entry) it is 0.
        std::size_t at = v;
        if (which == Criterion::kEcartHsa) {
          if (v == values) {
            at = 0;
          } else if (static_cast<int64_t>(v) <= hsa.lo) {
            at = static_cast<std::size_t>(hsa.lo - static_cast<int64_t>(v));
          } else {
            continue;
          }
        }
        if (at < values) byValue[at] = addCounts(byValue[at], spread[v]);
      }
      return !watch_.wasCut();
    });
    uint64_t total = 0;
    for (uint64_t c : byValue) total = addCounts(total, c);
    seenAtLeast_ = std::max(seenAtLeast_, total);
    return true;
  }

  // The smallest value ≥ from (and ≤ top) that some allocation within the
  // query has, top + 1 when none; `found` gets its count. Galloping then
  // halving over ranges [from, v]: most next values are close. Ranking
  // without counting all, `found` stops at need + 1: enough to tell whether
  // the value holds more than is wanted.
  int64_t nextValue(Query query, std::size_t criterion, int64_t from, int64_t top, std::size_t need,
                    uint64_t& found) {
    // Whether some allocation has a value in [from, v].
    auto countUpTo = [&](int64_t v) {
      query[criterion] = Range{from, v};
      return count(query, bounded_ ? 1 : kCountCeiling);
    };
    int64_t empty = from - 1;  // [from, empty] holds none
    int64_t full = top + 1;    // [from, full] holds some, when full ≤ top
    for (int64_t step = 1; empty < top && !watch_.wasCut(); step *= 2) {
      const int64_t v = std::min(top, empty + step);
      if (countUpTo(v) > 0) {
        full = v;
        break;
      }
      empty = v;
    }
    if (full > top) return top + 1;
    while (full - empty > 1 && !watch_.wasCut()) {
      const int64_t mid = empty + (full - empty) / 2;
      if (countUpTo(mid) > 0) full = mid; else empty = mid;
    }
    query[criterion] = bounded_ ? Range{from, full} : Range{full, full};
    found = count(query, bounded_ ? need + 1 : kCountCeiling);
    return full;
  }

  void listInto(const Query& query, std::vector<Ranked>& bucket) {
    forEachSplitVector(model_, query[kPart], [&](const std::vector<int64_t>& splits) {
      CountWalk walk(model_, splits, query, watch_);
      walk.list([&](const CountedAllocation& allocation) {
        bucket.push_back(ranked(allocation));
        return true;
      });
      return !watch_.wasCut();
    });
  }

  // Every criterion fixed: the `need` the search meets first.
  void keepFirstMet(const Query& query, std::size_t need, std::vector<Ranked>& out) {
    FirstMetKept kept(need);
    forEachSplitVector(model_, query[kPart], [&](const std::vector<int64_t>& splits) {
      CountWalk walk(model_, splits, query, watch_);
      walk.list([&](const CountedAllocation& allocation) {
        kept.offer(ranked(allocation));
        return true;
      });
      return !watch_.wasCut();
    });
    if (watch_.wasCut()) return;
    kept.moveTo(out);
  }

  // The criteria of an allocation with these split classes and profile.
  static CriteriaValues valuesOf(const std::vector<int64_t>& splits, uint64_t profile) {
    auto lane = [&](int at) { return static_cast<int64_t>((profile >> (16 * at)) & 0xffff); };
    CriteriaValues values{};
    for (int64_t k : splits) values[kPart] += k;
    values[static_cast<std::size_t>(Criterion::kPreparations)] = lane(0);
    values[static_cast<std::size_t>(Criterion::kProfsHsa)] = lane(1);
    values[static_cast<std::size_t>(Criterion::kHsaMax)] = lane(2);
    const bool none = static_cast<uint64_t>(lane(3)) == CountWalk::kNoOvertime;
    values[static_cast<std::size_t>(Criterion::kEcartHsa)] = none ? 0 : lane(2) - lane(3);
    return values;
  }

  Ranked ranked(const CountedAllocation& allocation) const {
    Ranked r;
    r.values = criteriaOf(model_, allocation);
    r.placements = firstPlacements(model_, allocation, classCount_);
    r.searchOrder = searchOrderKey(r.placements, model_.teachers.size());
    return r;
  }

  // Bounds of each criterion's values over all allocations, where the
  // descent looks for values.
  void computeValueBounds() {
    Poids totalWeight = 0;
    int64_t classes = 0;
    for (const CountLevel& level : model_.levels) {
      totalWeight += level.classes * level.weight;
      classes += level.classes;
    }
    int64_t shown = 0, levelsAtMost = 0, overtimeAtMost = 0;
    for (const CountTeacher& teacher : model_.teachers) {
      if (!teacher.shown) continue;
      ++shown;
      levelsAtMost += std::min<int64_t>(teacher.maxLevels, static_cast<int64_t>(model_.levels.size()));
      const Poids mostLoad = std::min(teacher.maxLoad, totalWeight);
      overtimeAtMost = std::max(overtimeAtMost, overtimeOf(std::max<Poids>(mostLoad, 0), teacher.minLoad));
    }
    low_.fill(0);
    high_[static_cast<std::size_t>(Criterion::kPreparations)] = levelsAtMost;
    high_[kPart] = std::min(std::max<int64_t>(model_.maxShared, 0), classes);
    high_[static_cast<std::size_t>(Criterion::kProfsHsa)] = shown;
    high_[static_cast<std::size_t>(Criterion::kHsaMax)] = overtimeAtMost;
    high_[static_cast<std::size_t>(Criterion::kEcartHsa)] = overtimeAtMost;
  }

  const CountModel& model_;
  std::size_t classCount_;
  Order order_;
  Watch& watch_;
  CriteriaValues low_{}, high_{};
  bool bounded_ = false;
  uint64_t seenAtLeast_ = 0;
  uint64_t total_ = 0;
  bool haveTotal_ = false;
  std::size_t profileMemory_ = 0;
};

uint64_t saturatingIncrement(uint64_t v) { return v == UINT64_MAX ? v : v + 1; }

BestResult finish(BestResult result, const Watch& watch, std::size_t keep) {
  result.clientGone = watch.clientGone();
  result.complete = !watch.wasCut();
  result.totalExact = result.complete && result.total < kCountCeiling;
  result.total = std::max<uint64_t>(result.total, result.solutions.size());
  result.tooMany = result.total > keep;
  return result;
}

// Ranks by counting every allocation: value by value first within its
// budget, then by whole profiles, and value by value again if those outgrow
// their memory.
BestResult rankCountingAll(SolverState& state, const CountModel& model, Criterion by, Watch& watch,
                           BestOptions options) {
  const std::size_t classes = state.classes.size();
  const Order order = comparisonOrder(by);
  std::vector<Ranked> best;
  Ranker byProfiles(model, classes, order, watch);
  const bool profiles = options.byProfiles && byProfiles.profilesFit();
  // Value by value first, within a budget of steps when profiles come
  // after it; its work is dropped when the budget runs out.
  Watch trial = watch;
  if (options.valueByValueFirst.count() < 0) {
    options.valueByValueFirst = by == Criterion::kPartages ? kValueByValueFirstPartages : kValueByValueFirst;
  }
  if (profiles) trial.limitTime(options.valueByValueFirst);
  Ranker byValue(model, classes, order, trial);
  if (!profiles || options.valueByValueFirst.count() > 0) byValue.collect(0, Query{}, options.keep, best);
  Ranker* ranker = &byValue;
  std::optional<Ranker> afterProfiles;
  if (profiles && (options.valueByValueFirst.count() == 0 || (trial.outOfBudget() && !trial.outOfFirmBudget()))) {
    best.clear();
    ranker = &byProfiles;
    if (!byProfiles.collectByProfiles(options.keep, options.profileMemory, best)) {
      // The profiles outgrew their memory: value by value, with no budget
      // but the time bound.
      ranker = &afterProfiles.emplace(model, classes, order, watch);
      ranker->collect(0, Query{}, options.keep, best);
    }
  } else {
    trial.limitTime({});  // the total, if still to count, has no budget but time
  }
  Watch& used = ranker == &byValue ? trial : watch;

  BestResult result;
  for (const Ranked& r : best) result.solutions.push_back(recordOf(state, r.placements));
  result.total = used.wasCut() ? ranker->seenAtLeast() : ranker->total();
  // A count cut short is a lower bound, and so is any count made before.
  if (used.wasCut()) result.total = std::max(result.total, ranker->seenAtLeast());
  // The caller reads the budget on the watch it gave.
  if (used.outOfFirmBudget()) watch = used;
  return finish(std::move(result), used, options.keep);
}

}  // namespace

BestResult Best(const InputData& input, Criterion by, const std::atomic<bool>* stop, BestOptions options) {
  SolverState state = prepareState(input);
  CountModel model;
  if (!buildCountModel(state, model)) return BestByListing(input, by, stop, options);

  Watch watch(stop, options.timeBound, options.clock);
  if (options.countingAllFirst.count() < 0) {
    options.countingAllFirst = by == Criterion::kPartages ? kMostRequests : kCountingAllFirst;
  }
  // Most requests are ranked by counting all within a few milliseconds.
  if (options.countingAllFirst.count() > 0) {
    Watch first = watch;
    first.limitTimeFirmly(std::min(options.countingAllFirst, kMostRequests));
    BestResult result = rankCountingAll(state, model, by, first, options);
    if (!first.outOfFirmBudget()) return result;
  }

  // Counted up to just past the threshold: walks that stop there cost
  // little however many allocations there are. Where they get there within
  // a few milliseconds, there are too many to try counting them all.
  const Order order = comparisonOrder(by);
  const uint64_t cap = saturatingIncrement(std::max<uint64_t>(options.exactTotalUpTo, options.keep));
  Watch quick = watch;
  quick.limitTimeFirmly(kManyAtOnce);
  const uint64_t soon = Ranker(model, state.classes.size(), order, quick).count(Query{}, cap);
  const bool many = !quick.wasCut() && soon >= cap;
  if (quick.wasCut() && !quick.outOfFirmBudget()) return finish(BestResult{{}, false, soon}, quick, options.keep);
  if (options.countingAllFirst > kMostRequests && !many) {
    Watch first = watch;
    first.limitTimeFirmly(options.countingAllFirst);
    BestResult result = rankCountingAll(state, model, by, first, options);
    if (!first.outOfFirmBudget()) return result;
  }

  Ranker bounded(model, state.classes.size(), order, watch);
  const uint64_t atLeast = many ? soon : bounded.count(Query{}, cap);
  if (atLeast <= options.exactTotalUpTo || watch.wasCut()) {
    if (watch.wasCut()) return finish(BestResult{{}, false, atLeast}, watch, options.keep);
    return rankCountingAll(state, model, by, watch, options);
  }
  std::vector<Ranked> best;
  bounded.rankWithoutCountingAll();
  bounded.collect(0, Query{}, options.keep, best);
  BestResult result;
  for (const Ranked& r : best) result.solutions.push_back(recordOf(state, r.placements));
  result.total = std::max(atLeast, bounded.seenAtLeast());
  result = finish(std::move(result), watch, options.keep);
  result.totalExact = result.totalExact && atLeast < cap;
  return result;
}

BestResult BestByListing(const InputData& input, Criterion by, const std::atomic<bool>* stop,
                         BestOptions options) {
  SolverState state = prepareState(input);
  Watch watch(stop, options.timeBound, options.clock);
  const Order order = comparisonOrder(by);

  // The best so far, best first; an equal one met later ranks after.
  std::vector<std::pair<CriteriaValues, Solution>> kept;
  BestResult result;
  listAllocations(state, watch, [&](SolverState& s) {
    ++result.total;
    const CriteriaValues values = criteriaOfState(s);
    if (kept.size() >= options.keep && !ranksBefore(values, kept.back().first, order)) return true;
    s.solutions.clear();
    s.addSolution();
    auto at = std::upper_bound(kept.begin(), kept.end(), values, [&](const CriteriaValues& v, const auto& e) {
      return ranksBefore(v, e.first, order);
    });
    kept.insert(at, {values, std::move(s.solutions.front())});
    s.solutions.clear();
    if (kept.size() > options.keep) kept.pop_back();
    return true;
  });
  for (auto& entry : kept) result.solutions.push_back(std::move(entry.second));
  return finish(std::move(result), watch, options.keep);
}

}  // namespace velmora::best
