// The diagnosis ("diagnose/…") on the named instances that have no
// allocation, on two shapes of its own (only a split helps; negative hours,
// which the fast search hands to the literal one), and over the seeded
// page-like requests of the unit tests. Each reports the time Solve takes on
// the same request (solve_ms), the candidates run through the search (tried),
// whether the time bounds cut the trying short (complete), and how many
// causes and changes it found. Registered before main, which solver_bench.cpp
// brings.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "../tests/unit/page_requests.hpp"
#include "deadline_watch.hpp"
#include "diagnose.hpp"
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
  return true;
}();

}  // namespace
