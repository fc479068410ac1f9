// A search that nobody waits for stops: the stop flag, raised from another
// thread while the search runs on a request of many nodes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>

#include "solve.hpp"

namespace velmora {
namespace {

using namespace std::chrono_literals;

// 25 classes (6e 5 and 5e 4 of 4.5 h, 4e 10 and 3e 6 of 3.5 h) among six
// teachers with wide overtime, many required levels and some avoided ones,
// five shared classes allowed: the search walks about 60,000 nodes to its 40
// allocations (a hill-climb's find), many times the nodes between two reads
// of the flag.
InputData slowRequest() {
  InputData input;
  input.Structure = StructureMap{{"6e", LevelConfig{4.5, 5, false}},
                                 {"5e", LevelConfig{4.5, 4, false}},
                                 {"4e", LevelConfig{3.5, 10, false}},
                                 {"3e", LevelConfig{3.5, 6, false}}};
  using Levels = std::vector<std::string>;
  input.Teachers = std::vector<TeacherConfig>{
      {"PROF 1", 11, 10, 4, 8, Levels{"5e", "6e", "3e"}, Levels{}},
      {"PROF 2", 19, 8, 3, 8, Levels{"3e", "5e"}, Levels{"4e", "6e"}},
      {"PROF 3", 14, 7, 3, 4, Levels{"3e"}, Levels{"4e"}},
      {"PROF 4", 18, 4, 4, 3, Levels{}, Levels{}},
      {"PROF 5", 18, 7, 4, 3, Levels{"5e"}, Levels{}},
      {"PROF 6", 8, 10, 4, 4, Levels{"3e", "5e", "6e"}, Levels{}}};
  input.MaxNiv = 3;
  input.MaxShared = 5;
  return input;
}

// Runs `search` on another thread and raises the flag as soon as that thread
// has started it: the search reads the flag only every few thousand nodes, and
// the request above needs tens of thousands, so the flag is up long before the
// search could end on its own, however fast it gets (no sleep that a faster
// search would outrun). Gives up the whole test run if the search has not
// returned a minute later.
template <typename Search>
auto runAndStop(Search search) {
  std::atomic<bool> stop{false};
  std::atomic<bool> started{false};
  auto result = std::async(std::launch::async, [&] {
    started = true;
    return search(&stop);
  });
  while (!started) std::this_thread::yield();
  stop = true;
  if (result.wait_for(60s) != std::future_status::ready) {
    std::fputs("the search did not stop within a minute of the flag\n", stderr);
    std::_Exit(1);
  }
  return result.get();
}

TEST(SolveStop, TheSearchEndsSoonAfterTheFlagAndSaysSo) {
  const InputData input = slowRequest();
  const SolveResult solved = runAndStop([&](const std::atomic<bool>* stop) { return Solve(input, stop); });
  EXPECT_TRUE(solved.stopped);
  const ExistsResult exists =
      runAndStop([&](const std::atomic<bool>* stop) { return HasSolution(input, stop); });
  if (!exists.exists) {
    EXPECT_TRUE(exists.stopped);
  }

  // A flag raised before the start ends the search at once.
  const std::atomic<bool> raised{true};
  EXPECT_TRUE(Solve(input, &raised).stopped);
}

}  // namespace
}  // namespace velmora
