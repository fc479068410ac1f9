/*
 * Runs the fast search on generated, mutated, file or named requests and prints what each solve
 * cost in CPU time and nodes. The four public functions each turn their argument text into a
 * request source and a CPU cap, build one TimedSolver on the calling thread, and push requests
 * through its solve. A watchdog thread inside the solver shares three atomics with it: it reads
 * the deadline and raises the stop flag that the search state points to. Results come back as
 * Timed copies, which printRun turns into one line each.
 */
#include "search_adversary.hpp"

#include <pthread.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fast_search.hpp"
#include "json_read.hpp"
#include "json_write.hpp"
#include "model.hpp"
#include "school_requests.hpp"
#include "search_instances.hpp"

namespace velmora::instances {

namespace {

// Works for another thread's CPU clock too, which lets the watchdog read the solving thread's
// time.
double cpuSeconds(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Copied out of the SolverState, so a result outlives the search that gave it. When stopped is
// set, the other figures cover only the work done up to the stop.
struct Timed {
  double cpuMs = 0;
  int64_t nodes = 0;
  std::size_t solutions = 0;
  bool tooMany = false;
  bool stopped = false;
  FastSearchStats stats;
};

// Solves requests on the calling thread, each stopped once it has used `cap`
// seconds of that thread's CPU time.
class TimedSolver {
 public:
  // Must run on the thread that will call solve, because pthread_self() picks the clock for both
  // the timing and the cap.
  explicit TimedSolver(double cap) : cap_(cap) {
    pthread_getcpuclockid(pthread_self(), &clock_);
    watchdog_ = std::thread([this] {
      while (!done_.load()) {
        // Compares CPU time, not wall time, about every 5 ms, so a solve may run a little past its
        // cap. The flag is only a request that the search has to notice.
        if (cpuSeconds(clock_) > deadline_.load()) stop_.store(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
  }
  ~TimedSolver() {
    // Has to come before the join, since the watchdog's loop ends only on this flag.
    done_.store(true);
    watchdog_.join();
  }

  // `answer`, when given, receives the answer as the solve endpoint writes it.
  Timed solve(const InputData& input, std::string* answer = nullptr) {
    Timed timed;
    const double start = cpuSeconds(clock_);
    SolverState state = prepareState(input);
    state.stopRequest = &stop_;
    // The flag stays raised after a stopped solve, so without this the next request would start
    // with a stop already asked for.
    stop_.store(false);
    // The deadline is a point on the thread's clock: with 12.5 s already used and a cap of 30, it
    // is 42.5 s. Preparing the state counts towards it, as start is read first.
    deadline_.store(start + cap_);
    fastSearch(state, &timed.stats);
    // Disarms the watchdog between solves; no thread clock gets to 1e300 s. Writing the answer
    // below is neither capped nor timed.
    deadline_.store(1e300);
    timed.cpuMs = (cpuSeconds(clock_) - start) * 1000;
    timed.nodes = state.backtrackCalls;
    // Counted before the solutions are moved into the response.
    timed.solutions = state.solutions.size();
    timed.tooMany = state.tooMany;
    timed.stopped = state.stopped;
    if (answer != nullptr) {
      SolveResponse response;
      // Left unset when nothing was found, so the answer carries no list rather than an empty one.
      if (!state.solutions.empty()) response.Solutions = std::move(state.solutions);
      response.TooMany = state.tooMany;
      answer->clear();
      writeCompact(response, *answer);
    }
    return timed;
  }

 private:
  double cap_;
  clockid_t clock_{};
  std::atomic<bool> stop_{false};
  std::atomic<double> deadline_{1e300};
  std::atomic<bool> done_{false};
  std::thread watchdog_;
};

struct Arguments {
  Family family = Family::kSchool;
  double amount = 0;  // requests for a sweep, seconds for a climb
  uint64_t seed = 1;
  double cap = 30;
};

// Splits at the colons: "school:500:7:10" gives the school family, amount 500, seed 7 and a cap of
// 10 s. Parts left out keep the defaults of Arguments, and parts after the fourth are ignored.
bool readArguments(const std::string& text, Arguments& out) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (std::size_t colon; (colon = text.find(':', from)) != std::string::npos; from = colon + 1) {
    parts.push_back(text.substr(from, colon - from));
  }
  // The last part has no colon after it, so the loop never adds it.
  parts.push_back(text.substr(from));
  if (parts.size() < 2 || !familyNamed(parts[0], out.family)) {
    std::fprintf(stderr, "expected FAMILY:AMOUNT[:SEED[:CAP]], FAMILY one of uniform, tight, school, team\n");
    return false;
  }
  out.amount = std::stod(parts[1]);
  if (parts.size() > 2) out.seed = std::stoull(parts[2]);
  if (parts.size() > 3) out.cap = std::stod(parts[3]);
  return true;
}

std::string requestText(const InputData& input) {
  std::string text;
  writeCompact(input, text);
  return text;
}

void printRun(const Timed& run, const InputData& input) {
  std::printf("%.1f ms CPU, %lld nodes, %zu solutions%s%s, joint deal %lld walks (%lld cut, %lld pooled, %lld gave up) "
              "%lld steps, counting model %lld tests (%lld cut, %lld gave up)%s: %s\n",
              run.cpuMs, static_cast<long long>(run.nodes), run.solutions, run.tooMany ? ", too many" : "",
              run.stopped ? ", stopped" : "", static_cast<long long>(run.stats.jointTests),
              static_cast<long long>(run.stats.jointCuts), static_cast<long long>(run.stats.jointPooledCuts),
              static_cast<long long>(run.stats.jointGaveUp), static_cast<long long>(run.stats.jointSteps),
              static_cast<long long>(run.stats.oracleTests), static_cast<long long>(run.stats.oracleCuts),
              static_cast<long long>(run.stats.oracleGaveUp),
              run.stats.wholeRequestProven ? ", the whole request proven empty" : "",
              requestText(input).c_str());
}

// The highest value the whole process has reached, which never goes down: it covers all earlier
// solves and not just the last. Linux gives ru_maxrss in KiB.
long peakKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int sweepRequests(const std::string& text) {
  Arguments args;
  if (!readArguments(text, args)) return 2;
  TimedSolver solver(args.cap);
  SchoolRequests requests(args.seed);
  struct Entry {
    Timed run;
    InputData input;
  };
  std::vector<Entry> slowest;  // the ten slowest, slowest first
  std::vector<double> times;
  const auto count = static_cast<int64_t>(args.amount);
  for (int64_t i = 0; i < count; ++i) {
    InputData input = requests.next(args.family);
    const Timed run = solver.solve(input);
    times.push_back(run.cpuMs);
    // Once ten runs are kept, back() is the fastest of them and so the mark to beat. That holds
    // because the list is sorted again after each insertion.
    if (slowest.size() < 10 || run.cpuMs > slowest.back().run.cpuMs) {
      slowest.push_back({run, input});
      std::sort(slowest.begin(), slowest.end(),
                [](const Entry& a, const Entry& b) { return a.run.cpuMs > b.run.cpuMs; });
      if (slowest.size() > 10) slowest.pop_back();
    }
  }
  std::sort(times.begin(), times.end());
  // Needs times sorted. With 50 runs the median is index 25, while p99 and p99.9 both fall on
  // index 49, the maximum, so the tail figures only separate on larger sweeps.
  auto quantile = [&](double q) {
    return times[std::min(times.size() - 1, static_cast<std::size_t>(q * static_cast<double>(times.size())))];
  };
  auto over = [&](double ms) { return std::count_if(times.begin(), times.end(), [&](double t) { return t > ms; }); };
  std::printf("%s, %lld requests, seed %llu (CPU): median %.3f ms, p99 %.3f ms, p99.9 %.3f ms, max %.1f ms; "
              "over 100 ms %lld, over 1 s %lld; peak memory %ld KiB\n",
              kFamilyNames[static_cast<std::size_t>(args.family)], static_cast<long long>(count),
              static_cast<unsigned long long>(args.seed), quantile(0.5), quantile(0.99), quantile(0.999),
              times.back(), static_cast<long long>(over(100)), static_cast<long long>(over(1000)), peakKiB());
  for (const Entry& entry : slowest) printRun(entry.run, entry.input);
  return 0;
}

int climbRequests(const std::string& text) {
  Arguments args;
  if (!readArguments(text, args)) return 2;
  TimedSolver solver(args.cap);
  SchoolRequests requests(args.seed);
  // Wall time, unlike the cap. It is not checked during a solve or between the eight starting
  // solves, so a climb can end later than asked.
  const auto end = std::chrono::steady_clock::now() +
                   std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                       std::chrono::duration<double>(args.amount));
  // Changes in a row that gain nothing before starting again.
  constexpr int kPatience = 400;
  InputData best;
  Timed bestRun;
  double overall = 0;
  int64_t solves = 0, restarts = 0;
  double cpuTotal = 0;
  while (std::chrono::steady_clock::now() < end) {
    // A start: the slowest of a few fresh requests.
    bestRun = Timed{};
    // Below any real time, so the first of the eight requests is always taken and best is never
    // left over from the previous climb.
    bestRun.cpuMs = -1;
    for (int i = 0; i < 8; ++i) {
      InputData input = requests.next(args.family);
      const Timed run = solver.solve(input);
      ++solves;
      cpuTotal += run.cpuMs;
      if (run.cpuMs > bestRun.cpuMs) {
        bestRun = run;
        best = input;
      }
    }
    ++restarts;
    for (int idle = 0; idle < kPatience && std::chrono::steady_clock::now() < end; ++idle) {
      InputData candidate = best;
      requests.mutate(candidate);
      const Timed run = solver.solve(candidate);
      ++solves;
      cpuTotal += run.cpuMs;
      // An equally slow change is kept as well, which lets the climb move sideways across requests
      // of the same cost.
      if (run.cpuMs < bestRun.cpuMs) continue;
      // Only a gain of more than a fifth renews the patience. From 100 ms, a run of 110 ms becomes
      // the new best but still counts as idle, so small timing differences cannot keep a climb
      // going for ever.
      if (run.cpuMs > 1.2 * bestRun.cpuMs) idle = 0;
      bestRun = run;
      best = candidate;
      // Compared across all climbs, not just this one: after an 80 ms find, a later climb's 70 ms
      // best is kept but not printed.
      if (run.cpuMs > std::max(50.0, overall)) {
        overall = run.cpuMs;
        std::printf("best so far: ");
        printRun(run, candidate);
        std::fflush(stdout);
      }
      if (run.stopped) break;  // as slow as the cap allows: start again
    }
  }
  std::printf("%s climb, seed %llu: %lld solves from %lld starts, %.0f s of solving; slowest %.1f ms; "
              "peak memory %ld KiB\n",
              kFamilyNames[static_cast<std::size_t>(args.family)], static_cast<unsigned long long>(args.seed),
              static_cast<long long>(solves), static_cast<long long>(restarts), cpuTotal / 1000, overall, peakKiB());
  return 0;
}

int solveOneRequest(const std::string& text) {
  // The last colon splits off the cap, so a path that holds a colon itself needs a cap after it:
  // "a:b.json:10" reads a:b.json with 10 s.
  const std::size_t colon = text.rfind(':');
  const std::string path = colon == std::string::npos ? text : text.substr(0, colon);
  const double cap = colon == std::string::npos ? 30 : std::stod(text.substr(colon + 1));
  std::ifstream file(path);
  std::stringstream body;
  // A file that cannot be opened leaves the body empty, and that empty text goes to readInputData
  // like any other.
  body << file.rdbuf();
  InputData input;
  std::string fault;
  if (!readInputData(body.str(), input, fault)) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), fault.c_str());
    return 2;
  }
  TimedSolver solver(cap);
  std::string answer;
  const Timed run = solver.solve(input, &answer);
  // std::hash may differ between standard libraries, so digests compare only between builds that
  // use the same one.
  std::printf("answer digest %016llx, cut nodes %lld, dead-state hits %lld, peak memory %ld KiB\n",
              static_cast<unsigned long long>(std::hash<std::string>{}(answer)),
              static_cast<long long>(run.stats.cutNodes), static_cast<long long>(run.stats.deadStateHits),
              peakKiB());
  printRun(run, input);
  return 0;
}

int solveNamed(const std::string& text) {
  const std::size_t colon = text.rfind(':');
  const std::string part = colon == std::string::npos ? text : text.substr(0, colon);
  const double cap = colon == std::string::npos ? 30 : std::stod(text.substr(colon + 1));
  TimedSolver solver(cap);
  for (const Instance& instance : hardForFastSearch()) {
    // Matches anywhere in the name, and an empty part, as in ":10", matches every instance. When
    // no name matches, only the memory line is printed and the result is still 0.
    if (instance.name.find(part) == std::string::npos) continue;
    std::string answer;
    const Timed run = solver.solve(instance.input, &answer);
    // A digest of the answer's bytes, to compare two builds.
    std::printf("%s: answer digest %016llx, cut nodes %lld (%lld by the level takes inside a block), "
                "dead-state hits %lld\n",
                instance.name.c_str(), static_cast<unsigned long long>(std::hash<std::string>{}(answer)),
                static_cast<long long>(run.stats.cutNodes), static_cast<long long>(run.stats.takesInsideCuts),
                static_cast<long long>(run.stats.deadStateHits));
    printRun(run, instance.input);
    std::fflush(stdout);
  }
  std::printf("peak memory %ld KiB\n", peakKiB());
  return 0;
}

}  // namespace velmora::instances
