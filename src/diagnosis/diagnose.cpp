// The diagnosis: causes first, then the single changes, then, when none of
// them works, pairs of them. Changes are tried in tracks: a track is one
// lane of changes (changes.hpp), or two lanes together, and holds its trials
// in order of cost; the first trial that works ends it. The tracks take turns,
// one trial each, so that every teacher and every kind gets its turn before
// any track's second try; only the time bound ends the trying. A trial is
// first checked against the causes (a changed request that still has one
// cannot work, and costs no search), then run through the search's
// first-acceptable mode; the ones that work are counted with Solve.
#include "diagnose.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "causes.hpp"
#include "changes.hpp"
#include "deadline_watch.hpp"
#include "solve.hpp"

namespace velmora {
namespace {

using Clock = DeadlineWatch::Clock;

constexpr std::chrono::milliseconds kMinSearchBound{50};

// A step index in each of a track's lanes.
using Trial = std::array<std::size_t, 2>;

struct Track {
  std::array<std::size_t, 2> lanes{};  // lane indices; the second unused for a single
  std::size_t width = 1;               // 1 for a single change, 2 for a pair
  std::vector<Trial> trials;           // in order of cost
  std::vector<int64_t> costs;          // of each trial
  std::size_t next = 0;
  bool done = false;
};

struct Found {
  std::vector<const SingleChange*> changes;  // in order of cost
  int64_t cost = 0;
  InputData request;
  int64_t solutions = 0;
  bool more = false;
};

enum class Outcome { kWorks, kFails, kUnknown };

class Diagnosis {
 public:
  Diagnosis(const InputData& input, const std::atomic<bool>* stop, const DiagnoseOptions& options)
      : input_(input),
        options_(options),
        watch_(stop, std::max(options.trying, options.quickTrying) + options.counting),
        tryingEnd_(Clock::now() + options.trying) {}

  DiagnoseResponse run() {
    const Clock::time_point start = Clock::now();
    // A cause proves there is no allocation: the request's own search is
    // then needed only when none is found.
    answer_.Causes = findCauses(input_);
    if (answer_.Causes.empty()) {
      const ExistsResult own = HasSolution(input_, watch_.startSearch(options_.trying));
      if (own.exists) return answer_;
      if (own.stopped) answer_.Complete = false;
    }
    // A changed request is about as hard as the request itself: each search
    // gets ten times the request's own time, at least kMinSearchBound, so
    // that one hard candidate leaves time for the others.
    const auto ownTime = Clock::now() - start;
    if (ownTime < options_.quickRequest) tryingEnd_ = start + options_.quickTrying;
    searchBound_ = std::min<Clock::duration>(options_.perSearch,
                                             std::max<Clock::duration>(kMinSearchBound, 10 * ownTime));

    lanes_ = changeLanes(input_);
    std::vector<Found> singles = runTracks(singleTracks(), kMaxChanges);
    for (Found& found : countBest(std::move(singles), kMaxChanges)) {
      DiagnosisChange change = found.changes[0]->wire;
      change.Solutions = found.solutions;
      change.More = found.more;
      answer_.Changes.push_back(std::move(change));
    }
    if (answer_.Changes.empty() && lanes_.size() >= 2) {
      if (options_.stats) options_.stats->triedPairs = true;
      std::vector<Found> pairs = runTracks(pairTracks(), kMaxPairs);
      for (Found& found : countBest(std::move(pairs), kMaxPairs)) {
        DiagnosisPair pair;
        pair.Text = pairText(*found.changes[0], *found.changes[1]);
        pair.Solutions = found.solutions;
        pair.More = found.more;
        for (const SingleChange* change : found.changes) pair.Changes.push_back(change->wire);
        answer_.Pairs.push_back(std::move(pair));
      }
    }
    return answer_;
  }

 private:
  bool tryingOver() const { return Clock::now() >= tryingEnd_ || watch_.runOver(); }

  // Of a monotone lane only the last step is tried at first: if it fails,
  // every step does.
  std::vector<std::size_t> firstSteps(const ChangeLane& lane) const {
    if (lane.steps.empty()) return {};
    if (lane.monotone) return {lane.steps.size() - 1};
    std::vector<std::size_t> steps(lane.steps.size());
    for (std::size_t i = 0; i < steps.size(); ++i) steps[i] = i;
    return steps;
  }

  int64_t trialCost(const Track& track, const Trial& trial) const {
    int64_t cost = 0;
    for (std::size_t k = 0; k < track.width; ++k) cost += lanes_[track.lanes[k]].steps[trial[k]].cost;
    return cost;
  }

  // The least a trial may end up costing: a monotone lane's step that works
  // may give way to its cheapest one.
  int64_t leastCost(const Track& track, const Trial& trial) const {
    int64_t cost = 0;
    for (std::size_t k = 0; k < track.width; ++k) {
      const ChangeLane& lane = lanes_[track.lanes[k]];
      cost += lane.steps[lane.monotone ? 0 : trial[k]].cost;
    }
    return cost;
  }

  // Sorts a track's trials by the least they may cost and keeps those costs.
  void order(Track& track) const {
    std::stable_sort(track.trials.begin(), track.trials.end(), [&](const Trial& a, const Trial& b) {
      return leastCost(track, a) < leastCost(track, b);
    });
    for (const Trial& trial : track.trials) track.costs.push_back(leastCost(track, trial));
  }

  // The cheapest first trial first; among equals, the lanes' order (the
  // split bound, then teacher by teacher).
  static void byFirstCost(std::vector<Track>& tracks) {
    tracks.erase(std::remove_if(tracks.begin(), tracks.end(), [](const Track& t) { return t.trials.empty(); }),
                 tracks.end());
    std::stable_sort(tracks.begin(), tracks.end(),
                     [](const Track& a, const Track& b) { return a.costs[0] < b.costs[0]; });
  }

  std::vector<Track> singleTracks() const {
    std::vector<Track> tracks;
    for (std::size_t l = 0; l < lanes_.size(); ++l) {
      Track track;
      track.lanes = {l, 0};
      for (std::size_t step : firstSteps(lanes_[l])) track.trials.push_back({step, 0});
      order(track);
      tracks.push_back(std::move(track));
    }
    byFirstCost(tracks);
    return tracks;
  }

  std::vector<Track> pairTracks() const {
    std::vector<Track> tracks;
    for (std::size_t a = 0; a < lanes_.size(); ++a) {
      for (std::size_t b = a + 1; b < lanes_.size(); ++b) {
        if (lanes_[a].steps.empty() || lanes_[b].steps.empty()) continue;
        if (!pairable(lanes_[a].steps[0], lanes_[b].steps[0])) continue;
        Track track;
        track.lanes = {a, b};
        track.width = 2;
        for (std::size_t i : firstSteps(lanes_[a])) {
          for (std::size_t j : firstSteps(lanes_[b])) track.trials.push_back({i, j});
        }
        order(track);
        tracks.push_back(std::move(track));
      }
    }
    byFirstCost(tracks);
    return tracks;
  }

  // Round after round, each track still open tries its next trial. A track
  // closes when a trial works, when it has none left, or when its next trial
  // can only cost more than the `keep` cheapest found so far (none of its
  // trials could then be shown). Only the time bound leaves a track open.
  std::vector<Found> runTracks(std::vector<Track> tracks, std::size_t keep) {
    std::vector<Found> found;
    std::vector<int64_t> costs;  // of the found ones, sorted
    for (bool open = true; open;) {
      open = false;
      for (Track& track : tracks) {
        if (track.done) continue;
        if (costs.size() >= keep && track.costs[track.next] > costs[keep - 1]) {
          track.done = true;
          continue;
        }
        if (tryingOver()) {
          answer_.Complete = false;
          return found;
        }
        open = true;
        if (std::optional<Found> works = step(track)) {
          costs.insert(std::upper_bound(costs.begin(), costs.end(), works->cost), works->cost);
          found.push_back(std::move(*works));
        }
      }
    }
    return found;
  }

  std::vector<const SingleChange*> changesOf(const Track& track, const Trial& trial) const {
    std::vector<const SingleChange*> changes;
    for (std::size_t k = 0; k < track.width; ++k) changes.push_back(&lanes_[track.lanes[k]].steps[trial[k]]);
    return changes;
  }

  std::optional<Found> step(Track& track) {
    Trial trial = track.trials[track.next++];
    track.done = track.next == track.trials.size();
    InputData changed = applied(input_, changesOf(track, trial));
    if (verify(changed) != Outcome::kWorks) return std::nullopt;
    track.done = true;
    // A monotone lane's step that works may not be its cheapest: find the
    // cheapest, the other change held.
    for (std::size_t k = 0; k < track.width; ++k) {
      if (lanes_[track.lanes[k]].monotone) settle(track, trial, k, changed);
    }
    Found found;
    found.changes = changesOf(track, trial);
    std::stable_sort(found.changes.begin(), found.changes.end(),
                     [](const SingleChange* a, const SingleChange* b) { return a->cost < b->cost; });
    found.cost = trialCost(track, trial);
    found.request = std::move(changed);
    return found;
  }

  // Halves the range of steps of lane k below the one that works: each
  // cheaper step lets through fewer allocations.
  void settle(const Track& track, Trial& trial, std::size_t k, InputData& working) {
    std::size_t low = 0, high = trial[k];
    while (low < high) {
      Trial probe = trial;
      probe[k] = low + (high - low) / 2;
      InputData changed = applied(input_, changesOf(track, probe));
      if (verify(changed) == Outcome::kWorks) {
        high = probe[k];
        working = std::move(changed);
      } else {
        low = probe[k] + 1;
      }
    }
    trial[k] = high;
  }

  Outcome verify(const InputData& changed) {
    if (tryingOver()) {
      answer_.Complete = false;
      return Outcome::kUnknown;
    }
    const Clock::time_point start = Clock::now();
    const bool ruledOut = hasCause(changed, &loadFacts_);
    const Clock::time_point checked = Clock::now();
    if (DiagnoseStats* stats = options_.stats) {
      ++stats->causeChecks;
      stats->ruledOut += ruledOut ? 1 : 0;
      stats->causeTime += checked - start;
    }
    if (ruledOut) return Outcome::kFails;
    ++answer_.Tried;
    const ExistsResult result = HasSolution(changed, watch_.startSearch(searchBound_));
    if (options_.stats) options_.stats->searchTime += Clock::now() - checked;
    if (result.exists) return Outcome::kWorks;
    if (result.stopped) {
      answer_.Complete = false;
      return Outcome::kUnknown;
    }
    return Outcome::kFails;
  }

  // Counts the cheapest `keep` of the found (and all that tie with the last
  // of them), then orders them by cost and, among equal costs, by most
  // allocations. Counting may use what is left of the time for trying, and
  // `counting` more. A count cut short by time drops its change rather than
  // show a wrong figure.
  std::vector<Found> countBest(std::vector<Found> found, std::size_t keep) {
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.cost < b.cost; });
    const Clock::time_point end = std::max(Clock::now(), tryingEnd_) + options_.counting;
    std::vector<Found> counted;
    for (std::size_t i = 0; i < found.size(); ++i) {
      if (i >= keep && found[i].cost > found[keep - 1].cost) break;
      const auto left = end - Clock::now();
      SolveResult result;
      if (left > Clock::duration::zero()) {
        result = Solve(found[i].request, watch_.startSearch(std::min<Clock::duration>(options_.perSearch, left)));
      }
      if (left <= Clock::duration::zero() || result.stopped || result.solutions.empty()) {
        answer_.Complete = false;
        continue;
      }
      found[i].solutions = static_cast<int64_t>(result.solutions.size());
      found[i].more = result.tooMany;
      counted.push_back(std::move(found[i]));
    }
    std::stable_sort(counted.begin(), counted.end(), [](const Found& a, const Found& b) {
      if (a.cost != b.cost) return a.cost < b.cost;
      return a.solutions + (a.more ? 1 : 0) > b.solutions + (b.more ? 1 : 0);
    });
    if (counted.size() > keep) counted.resize(keep);
    return counted;
  }

  const InputData& input_;
  const DiagnoseOptions& options_;
  DeadlineWatch watch_;
  Clock::time_point tryingEnd_;
  Clock::duration searchBound_{};  // of one candidate's search
  std::vector<ChangeLane> lanes_;
  LoadFacts loadFacts_;  // the changed requests all keep the request's classes
  DiagnoseResponse answer_;
};

}  // namespace

DiagnoseResponse Diagnose(const InputData& input, const std::atomic<bool>* stop, const DiagnoseOptions& options) {
  return Diagnosis(input, stop, options).run();
}

}  // namespace velmora
