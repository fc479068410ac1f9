// « Les meilleures » against time and memory: every criterion on realistic
// schools and on random page-shaped requests, with the CPU time of each
// answer (median, p99, slowest), the totals reached, the answers a time
// bound cut short, those complete whose total is a lower bound, and the
// process's peak memory.
//
//   build/release/velmora_best_bench [SCHOOLS[:PAGE_REQUESTS[:SEED[:CAP]]]]
//   VELMORA_BEST_REQUEST=file.json build/release/velmora_best_bench [CAP [CRITERION]]
//
// 105 schools and 3,000 page requests of seed 1 by default, each answer cut
// after CAP seconds of CPU time (10, the endpoint's bound, by default). Run it with
// `nice`: it takes minutes. With VELMORA_BEST_REQUEST, ranks that one request
// body by each criterion (or the one named) and prints CPU time, total and whether it was cut:
// the way to study one slow request (under perf or callgrind);
// VELMORA_BEST_VALUE_BY_VALUE=1 ranks it value by value instead of by
// whole profiles; VELMORA_BEST_COUNTING_ALL_FIRST=MS gives counting every
// allocation that time before ranking without counting all (0: none).
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <random>
#include <string>
#include <vector>

#include "best.hpp"
#include "json_read.hpp"
#include "json_write.hpp"
#include "page_requests.hpp"

namespace {

using velmora::InputData;
using velmora::LevelConfig;
using velmora::TeacherConfig;
using namespace velmora::best;

// Schools as a timetabler has them: 3 to 6 teachers of 18 h (some 15 h or
// 9 h) with 1 to 4 h of overtime, 4.5 h in 6e and 3.5 h above, now and then
// a fortnightly hour, 3 to 7 classes a level, a few required or avoided
// levels, 0 to 3 shared classes, and bases fitted to the class hours so that
// the overtime asked lies within what the teachers accept.
class Schools {
 public:
  explicit Schools(uint64_t seed) : rng_(seed) {}

  InputData next() {
    static const std::array<const char*, 4> kLevels = {"6e", "5e", "4e", "3e"};
    InputData input;
    input.MaxNiv = 3;
    input.MaxShared = pick(0, 3);
    velmora::StructureMap structure;
    int64_t halfHours = 0;
    for (const char* name : kLevels) {
      LevelConfig level;
      level.HeuresCE = std::string(name) == "6e" ? 4.5 : 3.5;
      level.Classes = pick(3, 7);
      level.Q = pick(0, 4) == 0;
      halfHours += level.Classes * (static_cast<int64_t>(level.HeuresCE * 2) + (level.Q ? 1 : 0));
      structure[name] = level;
    }
    input.Structure = structure;

    const int64_t count = pick(3, 6);
    std::vector<TeacherConfig> teachers(static_cast<std::size_t>(count));
    for (int64_t t = 0; t < count; ++t) {
      TeacherConfig& teacher = teachers[static_cast<std::size_t>(t)];
      teacher.Name = "PROF " + std::to_string(t + 1);
      const int64_t roll = pick(0, 9);
      teacher.Base = roll == 0 ? 9 : roll <= 2 ? 15 : 18;
      teacher.HsaMax = pick(1, 4);
      teacher.MaxNiv = pick(0, 4) == 0 ? 2 : 0;
      teacher.MaxClassesPerLvl = pick(0, 3) == 0 ? pick(3, 4) : 0;
      teacher.Requis = std::vector<std::string>{};
      teacher.Evite = std::vector<std::string>{};
      for (const char* name : kLevels) {
        const int64_t level = pick(0, 15);
        if (level == 0) teacher.Requis->push_back(name);
        if (level == 1) teacher.Evite->push_back(name);
      }
    }
    // Fit the bases: the class hours between the bases and the bases plus
    // the overtime accepted.
    auto sum = [&](bool withOvertime) {
      int64_t total = 0;
      for (const TeacherConfig& t : teachers) total += 2 * (t.Base + (withOvertime ? t.HsaMax : 0));
      return total;
    };
    for (int guard = 0; sum(false) > halfHours && guard < 1000; ++guard) {
      TeacherConfig& t = teachers[static_cast<std::size_t>(pick(0, count - 1))];
      if (t.Base > 6) --t.Base;
    }
    for (int guard = 0; sum(true) < halfHours && guard < 1000; ++guard) {
      TeacherConfig& t = teachers[static_cast<std::size_t>(pick(0, count - 1))];
      if (t.Base < 20) ++t.Base;
    }
    input.Teachers = teachers;
    return input;
  }

 private:
  int64_t pick(int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(rng_); }
  std::mt19937_64 rng_;
};

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec) + static_cast<double>(usage.ru_utime.tv_usec) / 1e6 +
         static_cast<double>(usage.ru_stime.tv_sec) + static_cast<double>(usage.ru_stime.tv_usec) / 1e6;
}

// The time bound of each answer is read on the process's CPU time (the bench
// runs one thread), so that answers cut do not depend on the machine's load.
std::chrono::nanoseconds cpuClock() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

struct Run {
  double seconds;
  uint64_t total;
  bool exact;
  bool complete;
  std::size_t index;
};

void report(const char* set, Criterion by, std::vector<Run> runs, const std::vector<InputData>& inputs) {
  std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.seconds < b.seconds; });
  const std::size_t n = runs.size();
  std::size_t cut = 0, overOne = 0, withMore = 0, lowerBound = 0;
  uint64_t mostExact = 0, leastCut = 0;
  for (const Run& r : runs) {
    cut += r.complete ? 0 : 1;
    lowerBound += r.complete && !r.exact ? 1 : 0;
    if (!r.complete && (leastCut == 0 || r.total < leastCut)) leastCut = r.total;
    overOne += r.seconds >= 1.0 ? 1 : 0;
    withMore += r.total > 50 ? 1 : 0;
    if (r.exact) mostExact = std::max(mostExact, r.total);
  }
  std::printf("%-8s %-12s n=%-5zu median %8.4f s  p99 %8.4f s  max %8.4f s  >=1s %zu  cut %zu  "
              ">50 %zu  largest exact total %llu  smallest total of a cut one %llu  "
              "complete with a lower-bound total %zu\n",
              set, criterionName(by), n, runs[n / 2].seconds, runs[std::min(n - 1, n * 99 / 100)].seconds,
              runs[n - 1].seconds, overOne, cut, withMore, static_cast<unsigned long long>(mostExact),
              static_cast<unsigned long long>(leastCut), lowerBound);
  for (std::size_t i = n; i-- > 0 && runs[i].seconds >= 1.0;) {
    std::string text;
    velmora::writeCompact(inputs[runs[i].index], text);
    std::printf("  slow: %.3f s total %llu%s %s", runs[i].seconds, static_cast<unsigned long long>(runs[i].total),
                runs[i].complete ? "" : " (cut)", text.c_str());
  }
}

double capSeconds = 10;

void runSet(const char* set, const std::vector<InputData>& inputs) {
  BestOptions options;
  options.timeBound = std::chrono::milliseconds(static_cast<long>(capSeconds * 1000));
  options.clock = cpuClock;
  for (std::size_t c = 0; c < kCriteria; ++c) {
    const auto by = static_cast<Criterion>(c);
    std::vector<Run> runs;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      const double start = cpuSeconds();
      const BestResult result = Best(inputs[i], by, nullptr, options);
      runs.push_back(Run{cpuSeconds() - start, result.total, result.totalExact, result.complete, i});
    }
    report(set, by, std::move(runs), inputs);
    std::fflush(stdout);
  }
}

int rankOneRequest(const char* path, int argc, char** argv) {
  if (argc > 1) std::sscanf(argv[1], "%lf", &capSeconds);
  std::ifstream file(path, std::ios::binary);
  std::ostringstream body;
  body << file.rdbuf();
  InputData input;
  std::string fault;
  if (!file || !velmora::readInputData(body.str(), input, fault)) {
    std::fprintf(stderr, "%s: cannot read the request: %s\n", path, fault.c_str());
    return 1;
  }
  BestOptions options;
  options.timeBound = std::chrono::milliseconds(static_cast<long>(capSeconds * 1000));
  options.clock = cpuClock;
  options.byProfiles = std::getenv("VELMORA_BEST_VALUE_BY_VALUE") == nullptr;
  if (const char* first = std::getenv("VELMORA_BEST_COUNTING_ALL_FIRST")) {
    options.countingAllFirst = std::chrono::milliseconds(std::atol(first));
  }
  for (std::size_t c = 0; c < kCriteria; ++c) {
    const auto by = static_cast<Criterion>(c);
    if (argc > 2 && criterionNamed(argv[2]) != by) continue;
    const double start = cpuSeconds();
    const BestResult result = Best(input, by, nullptr, options);
    std::printf("%-12s %8.4f s  total %llu%s%s\n", criterionName(by), cpuSeconds() - start,
                static_cast<unsigned long long>(result.total), result.totalExact ? "" : " (lower bound)",
                result.complete ? "" : " (cut)");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* path = std::getenv("VELMORA_BEST_REQUEST")) return rankOneRequest(path, argc, argv);
  long schools = 105, pages = 3000;
  unsigned long seed = 1;
  if (argc > 1) std::sscanf(argv[1], "%ld:%ld:%lu:%lf", &schools, &pages, &seed, &capSeconds);

  Schools schoolRequests(seed);
  std::vector<InputData> inputs;
  for (long i = 0; i < schools; ++i) inputs.push_back(schoolRequests.next());
  if (!inputs.empty()) runSet("schools", inputs);

  velmora::instances::PageRequests pageRequests(seed);
  inputs.clear();
  for (long i = 0; i < pages; ++i) inputs.push_back(pageRequests.next());
  if (!inputs.empty()) runSet("page", inputs);

  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak memory %.1f MB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
  return 0;
}
