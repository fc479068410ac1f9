// The JSON reader and writer on large inputs. Each body kind is read at 1 to
// 16 MiB; the time per byte should stay flat (the complexity fit says O(N)).
#include <benchmark/benchmark.h>

#include <string>

#include "json_read.hpp"
#include "json_write.hpp"

namespace velmora {
namespace {

// Bodies of about `size` bytes, each stressing one path of the reader.
std::string teachersBody(std::size_t size) {
  std::string body = R"({"structure":{"6e":{"heures_ce":4.5,"classes":5,"quinzaine":true}},"teachers":[)";
  const std::string teacher =
      R"({"name":"DUPONT \u00c9MILE","base":18,"hsa_max":2,"max_niv":3,"max_classes_per_lvl":4,)"
      R"("requis":["6e","5e"],"evite":["3e"]})";
  while (body.size() + 2 * teacher.size() + 40 < size) {
    body += teacher;
    body += ',';
  }
  body += teacher + R"(],"max_niv":3,"max_shared":1})";
  return body;
}

std::string longNameBody(std::size_t size) {
  std::string name;
  while (name.size() + 40 < size) name += "\xC3\xA9t\\u00e9\xFF\\ud800<\\\"";
  return R"({"teachers":[{"name":")" + name + R"("}]})";
}

std::string longRealBody(std::size_t size) {
  return R"({"structure":{"6e":{"heures_ce":0.)" + std::string(size - 40, '3') + "}}}";
}

std::string ignoredNestingBody(std::size_t size) {
  std::string unit = std::string(60, '[') + std::string(60, ']');
  std::string body = R"({"foo":[)";
  while (body.size() + unit.size() + 40 < size) body += unit + ',';
  return body + R"(0],"max_shared":1})";
}

template <std::string (*Make)(std::size_t)>
void readBody(benchmark::State& state) {
  const std::string body = Make(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    InputData input;
    std::string fault;
    bool read = readInputData(body, input, fault);
    benchmark::DoNotOptimize(read);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(body.size()));
  state.SetComplexityN(static_cast<int64_t>(body.size()));
}

constexpr int64_t kMiB = 1 << 20;
BENCHMARK(readBody<teachersBody>)->RangeMultiplier(2)->Range(kMiB, 16 * kMiB)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(readBody<longNameBody>)->RangeMultiplier(2)->Range(kMiB, 16 * kMiB)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(readBody<longRealBody>)->RangeMultiplier(2)->Range(kMiB, 16 * kMiB)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(readBody<ignoredNestingBody>)->RangeMultiplier(2)->Range(kMiB, 16 * kMiB)->Unit(benchmark::kMillisecond)->Complexity();

// The answer of a solve, with `count` allocations of 30 teachers each.
void writeAnswer(benchmark::State& state) {
  SolveResponse response;
  response.Solutions.emplace();
  for (int64_t s = 0; s < state.range(0); ++s) {
    Solution solution;
    for (int t = 0; t < 30; ++t) {
      std::string name = "TEACHER <" + std::to_string(t) + "> \xC3\x89";
      solution[name] = SolutionTeacher{name, 18.5, {"6e", "5e", "3e"},
                                       {"2 classes de 6e (9h)", "1/2 classe de 5e (2,5h)", "1 classe de 3e (4h)"}};
    }
    response.Solutions->push_back(std::move(solution));
  }
  std::string out;
  for (auto _ : state) {
    std::string error = writeCompact(response, out);
    benchmark::DoNotOptimize(error);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(out.size()));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(writeAnswer)->RangeMultiplier(4)->Range(50, 3200)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
}  // namespace velmora

// The benchmark binary's entry point, weak so that another benchmark file of
// the same binary may bring its own BENCHMARK_MAIN().
__attribute__((weak)) int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
