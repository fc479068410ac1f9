// The solver on named instances (instances.hpp, and search_instances.hpp for
// those hard for the fast search), through the fast search behind Solve
// ("solve/…", reporting its nodes, cut nodes, dead-state hits and table
// memory) and through the literal search ("literal/…", which also reports its
// backtrack calls). The fast search runs on every instance. The literal search runs by
// default where it takes seconds; VELMORA_BENCH_SLOW=1 adds those it takes
// minutes on ("slow/literal/…", once each); it never runs on those it would
// take hours on. This file brings the binary's main.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "fast_search.hpp"
#include "instances.hpp"
#include "model.hpp"
#include "search_instances.hpp"

namespace {

using velmora::InputData;

void literal(benchmark::State& bench, const InputData& input) {
  int64_t nodes = 0;
  std::size_t solutions = 0;
  bool tooMany = false;
  for (auto _ : bench) {
    velmora::SolverState state = velmora::prepareState(input);
    state.backtrack(0);
    nodes = state.backtrackCalls;
    solutions = state.solutions.size();
    tooMany = state.tooMany;
    benchmark::DoNotOptimize(state.solutions.data());
  }
  bench.counters["backtrack_calls"] = static_cast<double>(nodes);
  bench.counters["nodes_per_s"] =
      benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsIterationInvariantRate);
  bench.counters["solutions"] = static_cast<double>(solutions);
  bench.counters["too_many"] = tooMany ? 1 : 0;
}

// What Solve does, with the fast search's own counters.
void solve(benchmark::State& bench, const InputData& input) {
  velmora::FastSearchStats stats;
  int64_t nodes = 0;
  std::size_t solutions = 0;
  for (auto _ : bench) {
    velmora::SolverState state = velmora::prepareState(input);
    velmora::fastSearch(state, &stats);
    nodes = state.backtrackCalls;
    solutions = state.solutions.size();
    benchmark::DoNotOptimize(state.solutions.data());
  }
  bench.counters["nodes"] = static_cast<double>(nodes);
  bench.counters["cut_nodes"] = static_cast<double>(stats.cutNodes);
  bench.counters["dead_state_hits"] = static_cast<double>(stats.deadStateHits);
  bench.counters["table_kib"] = static_cast<double>(stats.tableBytes) / 1024;
  bench.counters["solutions"] = static_cast<double>(solutions);
}

bool envFlag(const char* name) {
  const char* flag = std::getenv(name);
  return flag != nullptr && std::strcmp(flag, "1") == 0;
}

}  // namespace

int main(int argc, char** argv) {
  using velmora::instances::Pace;
  const bool withSlow = envFlag("VELMORA_BENCH_SLOW");
  std::vector<velmora::instances::Instance> instances = velmora::instances::all();
  for (velmora::instances::Instance& hard : velmora::instances::hardForFastSearch()) {
    instances.push_back(std::move(hard));
  }
  for (const velmora::instances::Instance& instance : instances) {
    benchmark::RegisterBenchmark(("solve/" + instance.name).c_str(), solve, instance.input)
        ->Unit(benchmark::kMillisecond);
    if (instance.pace == Pace::kQuick) {
      benchmark::RegisterBenchmark(("literal/" + instance.name).c_str(), literal, instance.input)
          ->Unit(benchmark::kMillisecond);
    } else if (instance.pace == Pace::kMinutes && withSlow) {
      benchmark::RegisterBenchmark(("slow/literal/" + instance.name).c_str(), literal,
                                   instance.input)
          ->Unit(benchmark::kMillisecond)
          ->Iterations(1);
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
