// A search that nobody waits for stops: the stop flag, raised from another
// thread while the search runs on a request it takes seconds over.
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

// 32 classes of 3.5 h (10, 7, 7 and 8 a level) among seven teachers of
// varied bases, limits, required and avoided levels, five shared classes
// allowed: the search takes seconds over its 50 allocations, most of them
// proving that one level's mixes leave the next level impossible to share.
InputData slowRequest() {
  InputData input;
  input.Structure = StructureMap{{"6e", LevelConfig{3.5, 8, false}},
                                 {"5e", LevelConfig{3.5, 7, false}},
                                 {"4e", LevelConfig{3.5, 7, false}},
                                 {"3e", LevelConfig{3.5, 10, false}}};
  using Levels = std::vector<std::string>;
  input.Teachers = std::vector<TeacherConfig>{
      {"PROF 1", 18, 9, 2, 5, Levels{"4e"}, Levels{}},         {"PROF 2", 18, 2, 3, 3, Levels{}, Levels{}},
      {"PROF 3", 1, 3, 3, 8, Levels{}, Levels{"6e"}},          {"PROF 4", 16, 6, 3, 6, Levels{}, Levels{"5e", "3e"}},
      {"PROF 5", 21, 5, 3, 5, Levels{}, Levels{"5e"}},         {"PROF 6", 19, 2, 2, 4, Levels{"4e"}, Levels{}},
      {"PROF 7", 2, 2, 3, 3, Levels{}, Levels{"4e"}}};
  input.MaxNiv = 3;
  input.MaxShared = 5;
  return input;
}

// Runs `search` with a flag raised 100 ms in; gives up the whole test run if
// the search has not returned a minute later.
template <typename Search>
auto runAndStop(Search search) {
  std::atomic<bool> stop{false};
  auto result = std::async(std::launch::async, [&] { return search(&stop); });
  std::this_thread::sleep_for(100ms);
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
