// The fast search and the literal one on the requests of search_instances.hpp,
// side by side, with the nodes each visits as counters. The literal search
// runs by default only where it takes under ten seconds; VELMORA_BENCH_SLOW=1
// adds those it finishes within two minutes (once each). Names start with
// "search/" so that a filter picks them: --benchmark_filter=search/.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "fast_search.hpp"
#include "model.hpp"
#include "search_instances.hpp"

namespace velmora {
namespace {

void fast(benchmark::State& bench, const InputData& input) {
  FastSearchStats stats;
  int64_t nodes = 0;
  std::size_t solutions = 0;
  for (auto _ : bench) {
    SolverState state = prepareState(input);
    fastSearch(state, &stats);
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

void literal(benchmark::State& bench, const InputData& input) {
  int64_t nodes = 0;
  std::size_t solutions = 0;
  for (auto _ : bench) {
    SolverState state = prepareState(input);
    state.backtrack(0);
    nodes = state.backtrackCalls;
    solutions = state.solutions.size();
    benchmark::DoNotOptimize(state.solutions.data());
  }
  bench.counters["nodes"] = static_cast<double>(nodes);
  bench.counters["solutions"] = static_cast<double>(solutions);
}

bool slowWanted() {
  const char* flag = std::getenv("VELMORA_BENCH_SLOW");
  return flag != nullptr && std::strcmp(flag, "1") == 0;
}

// Registered before main runs, so that the binary's main, whichever file
// brings it, finds them.
const bool registered = [] {
  const bool withSlow = slowWanted();
  for (const search_instances::Named& named : search_instances::all()) {
    benchmark::RegisterBenchmark(("search/solve/" + named.name).c_str(), fast, named.input)
        ->Unit(benchmark::kMillisecond);
    const bool quick = named.literalSeconds >= 0 && named.literalSeconds < 10;
    const bool finishes = named.literalSeconds >= 0;
    if (quick || (withSlow && finishes)) {
      auto* b = benchmark::RegisterBenchmark(("search/literal/" + named.name).c_str(), literal,
                                             named.input);
      b->Unit(benchmark::kMillisecond);
      if (!quick) b->Iterations(1);
    }
  }
  return true;
}();

}  // namespace
}  // namespace velmora
