// The diagnosis ("diagnose/…") on the named instances that have no
// allocation, on two shapes of its own (only a split helps; negative hours,
// which the fast search hands to the literal one), and over the seeded
// page-like requests of the unit tests. Each reports the time Solve takes on
// the same request (solve_ms), the candidates run through the search (tried),
// whether the time bounds cut the trying short (complete), and how many
// causes and changes it found. Then the six families of requests without
// allocation (diagnosis_families.hpp): CPU time per request (median, p99,
// max), the share complete, and the share with a change or a pair; and, on
// small requests, the recall of singles and pairs against a plain search that
// tries every single change and every pair. Registered before main, which
// solver_bench.cpp brings.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "../tests/unit/page_requests.hpp"
#include "changes.hpp"
#include "deadline_watch.hpp"
#include "diagnose.hpp"
#include "diagnosis_families.hpp"
#include "instances.hpp"
#include "search_instances.hpp"
#include "solve.hpp"

namespace {

using velmora::InputData;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Solve's time on the request, cut at 5 s (hard instances run far longer).
double solveMs(const InputData& input) {
  velmora::DeadlineWatch watch(nullptr, std::chrono::seconds(5));
  const Clock::time_point start = Clock::now();
  benchmark::DoNotOptimize(velmora::Solve(input, watch.startSearch(std::chrono::seconds(5))).solutions.size());
  return msSince(start);
}

void diagnose(benchmark::State& bench, const InputData& input) {
  velmora::DiagnoseResponse answer;
  for (auto _ : bench) {
    answer = velmora::Diagnose(input);
    benchmark::DoNotOptimize(answer.Changes.data());
  }
  bench.counters["solve_ms"] = solveMs(input);
  bench.counters["tried"] = static_cast<double>(answer.Tried);
  bench.counters["complete"] = answer.Complete ? 1 : 0;
  bench.counters["causes"] = static_cast<double>(answer.Causes.size());
  bench.counters["changes"] = static_cast<double>(answer.Changes.size());
  bench.counters["pairs"] = static_cast<double>(answer.Pairs.size());
}

// Every seeded request without an allocation, diagnosed once each: the
// slowest and the mean diagnosis, and the slowest Solve among them.
void seeded(benchmark::State& bench) {
  velmora::testing::PageRequests requests(7);
  std::vector<InputData> inputs;
  for (int i = 0; i < 400; ++i) {
    InputData input = requests.next();
    if (!velmora::HasSolution(input).exists) inputs.push_back(std::move(input));
  }
  double slowest = 0, total = 0, slowestSolve = 0, tried = 0;
  for (auto _ : bench) {
    slowest = total = tried = 0;
    for (const InputData& input : inputs) {
      const Clock::time_point start = Clock::now();
      const velmora::DiagnoseResponse answer = velmora::Diagnose(input);
      const double ms = msSince(start);
      slowest = std::max(slowest, ms);
      total += ms;
      tried = std::max(tried, static_cast<double>(answer.Tried));
    }
  }
  for (const InputData& input : inputs) slowestSolve = std::max(slowestSolve, solveMs(input));
  bench.counters["requests"] = static_cast<double>(inputs.size());
  bench.counters["slowest_ms"] = slowest;
  bench.counters["mean_ms"] = inputs.empty() ? 0 : total / static_cast<double>(inputs.size());
  bench.counters["most_tried"] = tried;
  bench.counters["slowest_solve_ms"] = slowestSolve;
}

double cpuMs() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double quantile(std::vector<double> values, double q) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<std::size_t>(q * static_cast<double>(values.size())))];
}

constexpr int kFamilyRequests = 50;

// One family: kFamilyRequests requests diagnosed once each.
void family(benchmark::State& bench, int which) {
  velmora::bench::Families families(2026 + static_cast<uint64_t>(which));
  std::vector<InputData> inputs;
  for (int i = 0; i < kFamilyRequests; ++i) inputs.push_back(families.next(which));
  std::vector<double> cpu;
  int complete = 0, helped = 0, withPairs = 0, withCause = 0;
  velmora::DiagnoseStats stats;
  velmora::DiagnoseOptions options;
  options.stats = &stats;
  for (auto _ : bench) {
    for (const InputData& input : inputs) {
      const double start = cpuMs();
      const velmora::DiagnoseResponse answer = velmora::Diagnose(input, nullptr, options);
      cpu.push_back(cpuMs() - start);
      complete += answer.Complete ? 1 : 0;
      helped += answer.Changes.empty() && answer.Pairs.empty() ? 0 : 1;
      withPairs += answer.Pairs.empty() ? 0 : 1;
      withCause += answer.Causes.empty() ? 0 : 1;
    }
  }
  const double n = static_cast<double>(inputs.size());
  bench.counters["median_cpu_ms"] = quantile(cpu, 0.5);
  bench.counters["p99_cpu_ms"] = quantile(cpu, 0.99);
  bench.counters["max_cpu_ms"] = quantile(cpu, 1);
  bench.counters["complete"] = complete / n;
  bench.counters["with_change_or_pair"] = helped / n;
  bench.counters["with_pair"] = withPairs / n;
  bench.counters["with_cause"] = withCause / n;
  const double checkMs = std::chrono::duration<double, std::milli>(stats.causeTime).count();
  const double searchMs = std::chrono::duration<double, std::milli>(stats.searchTime).count();
  bench.counters["cause_check_share"] = checkMs / std::max(1e-9, checkMs + searchMs);
}

// Plain search over every single change and every pair of the kinds the
// diagnosis tries (all their values, no cause check, no shortcut): the
// cheapest single that works, and whether any pair works.
struct Reference {
  int64_t cheapestSingle = -1;
  bool anyPair = false;
};

bool works(const InputData& input, const std::vector<const velmora::SingleChange*>& changes) {
  return velmora::HasSolution(velmora::applied(input, changes)).exists;
}

Reference plainSearch(const InputData& input) {
  Reference ref;
  const std::vector<velmora::ChangeLane> lanes = velmora::changeLanes(input);
  for (const velmora::ChangeLane& lane : lanes) {
    for (const velmora::SingleChange& step : lane.steps) {
      if ((ref.cheapestSingle < 0 || step.cost < ref.cheapestSingle) && works(input, {&step})) {
        ref.cheapestSingle = step.cost;
      }
    }
  }
  if (ref.cheapestSingle >= 0) return ref;
  for (std::size_t a = 0; a < lanes.size() && !ref.anyPair; ++a) {
    for (std::size_t b = a + 1; b < lanes.size() && !ref.anyPair; ++b) {
      for (const velmora::SingleChange& x : lanes[a].steps) {
        for (const velmora::SingleChange& y : lanes[b].steps) {
          if (velmora::pairable(x, y) && works(input, {&x, &y})) {
            ref.anyPair = true;
            break;
          }
        }
        if (ref.anyPair) break;
      }
    }
  }
  return ref;
}

// Small requests without allocation: the share of those with a working
// single (by the plain search) that got one, and of it the cheapest; the
// share of those with only pairs that got a pair.
void recall(benchmark::State& bench) {
  velmora::bench::Families families(99);
  int singles = 0, foundSingle = 0, cheapest = 0, pairsOnly = 0, foundPair = 0, none = 0, requests = 0;
  for (auto _ : bench) {
    while (requests < 300) {
      const InputData input = families.small();
      if (velmora::HasSolution(input).exists) continue;
      ++requests;
      const Reference ref = plainSearch(input);
      const velmora::DiagnoseResponse answer = velmora::Diagnose(input);
      if (ref.cheapestSingle >= 0) {
        ++singles;
        foundSingle += answer.Changes.empty() ? 0 : 1;
        cheapest += !answer.Changes.empty() &&
                            velmora::changeCost(input, answer.Changes[0]) == ref.cheapestSingle
                        ? 1
                        : 0;
      } else if (ref.anyPair) {
        ++pairsOnly;
        foundPair += answer.Pairs.empty() ? 0 : 1;
      } else {
        ++none;
      }
    }
  }
  bench.counters["requests"] = requests;
  bench.counters["with_single"] = singles;
  bench.counters["single_recall"] = singles ? static_cast<double>(foundSingle) / singles : 1;
  bench.counters["cheapest_single"] = singles ? static_cast<double>(cheapest) / singles : 1;
  bench.counters["only_pairs"] = pairsOnly;
  bench.counters["pair_recall"] = pairsOnly ? static_cast<double>(foundPair) / pairsOnly : 1;
  bench.counters["neither"] = none;
}

InputData onlyASplitHelps() {
  InputData input;
  input.Structure = velmora::StructureMap{{"5e", velmora::LevelConfig{3, 3, false}}};
  input.Teachers = velmora::instances::profs(2, 4, 1);
  input.MaxNiv = 3;
  return input;
}

InputData negativeHours() {
  InputData input = velmora::instances::school(4, 4, 18, 1);
  (*input.Structure)["6e"].HeuresCE = -0.5;
  return input;
}

const bool registered = [] {
  std::vector<velmora::instances::Instance> named = velmora::instances::all();
  for (velmora::instances::Instance& hard : velmora::instances::hardForFastSearch()) named.push_back(std::move(hard));
  named.push_back({"only a split helps", onlyASplitHelps(), velmora::instances::Pace::kQuick});
  named.push_back({"page default/shared 1/negative 6e hours", negativeHours(), velmora::instances::Pace::kQuick});
  for (const velmora::instances::Instance& instance : named) {
    benchmark::RegisterBenchmark(("diagnose/" + instance.name).c_str(), diagnose, instance.input)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(2);
  }
  benchmark::RegisterBenchmark("diagnose/seeded page requests", seeded)->Unit(benchmark::kMillisecond)->Iterations(1);
  for (int which = 0; which < velmora::bench::Families::kCount; ++which) {
    benchmark::RegisterBenchmark((std::string("diagnose/family/") + velmora::bench::Families::name(which)).c_str(),
                                 family, which)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
  }
  benchmark::RegisterBenchmark("diagnose/recall on small requests", recall)->Unit(benchmark::kMillisecond)->Iterations(1);
  return true;
}();

}  // namespace
