// The solver on named instances (instances.hpp, and search_instances.hpp for
// those hard for the fast search), through the fast search behind Solve
// ("solve/…", reporting its nodes, cut nodes, dead-state hits and table
// memory) and through the literal search ("literal/…", which also reports its
// backtrack calls). The fast search runs on every instance. The literal search runs by
// default where it takes seconds; VELMORA_BENCH_SLOW=1 adds those it takes
// minutes on ("slow/literal/…", once each); it never runs on those it would
// take hours on. This file brings the binary's main.
//
// VELMORA_BENCH_RANDOM=COUNT[:SEED[:CAP]] runs instead COUNT random page-shaped
// requests (page_requests.hpp) through Solve, each stopped after CAP seconds
// (10 by default), and prints the distribution of solve times and the slowest
// requests. VELMORA_BENCH_SWEEP and VELMORA_BENCH_CLIMB run the random sweeps
// and the hill-climb of search_adversary.hpp instead.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fast_search.hpp"
#include "instances.hpp"
#include "json_write.hpp"
#include "model.hpp"
#include "page_requests.hpp"
#include "search_adversary.hpp"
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
  bench.counters["joint_tests"] = static_cast<double>(stats.jointTests);
  bench.counters["joint_cuts"] = static_cast<double>(stats.jointCuts);
  bench.counters["joint_gave_up"] = static_cast<double>(stats.jointGaveUp);
  bench.counters["joint_steps"] = static_cast<double>(stats.jointSteps);
  bench.counters["table_kib"] = static_cast<double>(stats.tableBytes) / 1024;
  bench.counters["solutions"] = static_cast<double>(solutions);
}

// Solve times over random page-shaped requests: median, high percentiles,
// maximum, and the slowest requests in full.
int randomRequests(const std::string& countSeedCap) {
  using Clock = std::chrono::steady_clock;
  const std::size_t colon = countSeedCap.find(':');
  const int64_t count = std::stoll(countSeedCap.substr(0, colon));
  uint64_t seed = 1;
  double cap = 10;
  if (colon != std::string::npos) {
    const std::string rest = countSeedCap.substr(colon + 1);
    const std::size_t second = rest.find(':');
    seed = std::stoull(rest.substr(0, second));
    if (second != std::string::npos) cap = std::stod(rest.substr(second + 1));
  }

  // A watchdog raises the stop flag once the current solve passes its cap.
  std::atomic<bool> stop{false};
  std::atomic<int64_t> deadline{INT64_MAX};
  std::atomic<bool> done{false};
  std::thread watchdog([&] {
    while (!done.load()) {
      if (Clock::now().time_since_epoch().count() > deadline.load()) stop.store(true);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });

  struct Run {
    double ms;
    int64_t nodes;
    std::size_t solutions;
    bool tooMany, stopped;
    velmora::FastSearchStats stats;
    std::string request;
  };
  std::vector<Run> runs;
  velmora::instances::PageRequests requests(seed);
  for (int64_t i = 0; i < count; ++i) {
    const InputData input = requests.next();
    velmora::SolverState state = velmora::prepareState(input);
    state.stopRequest = &stop;
    stop.store(false);
    const Clock::time_point start = Clock::now();
    deadline.store((start + std::chrono::duration_cast<Clock::duration>(
                                std::chrono::duration<double>(cap)))
                       .time_since_epoch()
                       .count());
    velmora::FastSearchStats stats;
    velmora::fastSearch(state, &stats);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    deadline.store(INT64_MAX);
    std::string text;
    velmora::writeCompact(input, text);
    runs.push_back({ms, state.backtrackCalls, state.solutions.size(), state.tooMany, state.stopped,
                    stats, std::move(text)});
  }
  done.store(true);
  watchdog.join();

  std::vector<double> times;
  for (const Run& run : runs) times.push_back(run.ms);
  std::sort(times.begin(), times.end());
  auto quantile = [&](double q) {
    return times[std::min(times.size() - 1, static_cast<std::size_t>(q * static_cast<double>(times.size())))];
  };
  auto over = [&](double ms) { return std::count_if(times.begin(), times.end(), [&](double t) { return t > ms; }); };
  const auto stopped = std::count_if(runs.begin(), runs.end(), [](const Run& r) { return r.stopped; });
  std::printf("%lld requests, seed %llu: median %.3f ms, p90 %.3f ms, p99 %.3f ms, p99.9 %.3f ms, max %.1f ms\n",
              static_cast<long long>(count), static_cast<unsigned long long>(seed), quantile(0.5),
              quantile(0.9), quantile(0.99), quantile(0.999), times.back());
  std::printf("over 10 ms: %lld, over 100 ms: %lld, over 1 s: %lld, stopped at %.0f s: %lld\n",
              static_cast<long long>(over(10)), static_cast<long long>(over(100)),
              static_cast<long long>(over(1000)), cap, static_cast<long long>(stopped));
  std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.ms > b.ms; });
  for (std::size_t i = 0; i < runs.size() && i < 10; ++i) {
    const Run& r = runs[i];
    std::printf("%.1f ms, %lld nodes, %zu solutions%s%s, joint deal %lld walks (%lld cut, %lld gave up) "
                "%lld steps: %s\n",
                r.ms, static_cast<long long>(r.nodes), r.solutions, r.tooMany ? ", too many" : "",
                r.stopped ? ", stopped" : "", static_cast<long long>(r.stats.jointTests),
                static_cast<long long>(r.stats.jointCuts), static_cast<long long>(r.stats.jointGaveUp),
                static_cast<long long>(r.stats.jointSteps), r.request.c_str());
  }
  return 0;
}

bool envFlag(const char* name) {
  const char* flag = std::getenv(name);
  return flag != nullptr && std::strcmp(flag, "1") == 0;
}

}  // namespace

int main(int argc, char** argv) {
  using velmora::instances::Pace;
  if (const char* random = std::getenv("VELMORA_BENCH_RANDOM")) return randomRequests(random);
  if (const char* sweep = std::getenv("VELMORA_BENCH_SWEEP")) return velmora::instances::sweepRequests(sweep);
  if (const char* one = std::getenv("VELMORA_BENCH_REQUEST")) return velmora::instances::solveOneRequest(one);
  if (const char* named = std::getenv("VELMORA_BENCH_NAMED")) return velmora::instances::solveNamed(named);
  if (const char* climb = std::getenv("VELMORA_BENCH_CLIMB")) return velmora::instances::climbRequests(climb);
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
