// A search that nobody waits for stops: the stop flag, raised from another
// thread while the search runs on a request it takes minutes over.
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

// 36 classes of the page's kind (9 a level) among eight teachers of 17 h
// base with 2 h of overtime, five shared classes allowed: the search runs
// for minutes before it has ruled out every allocation.
InputData slowRequest() {
  InputData input;
  input.Structure = StructureMap{{"6e", LevelConfig{4.5, 9, true}},
                                 {"5e", LevelConfig{3.5, 9, false}},
                                 {"4e", LevelConfig{3.5, 9, false}},
                                 {"3e", LevelConfig{3.5, 9, false}}};
  std::vector<TeacherConfig> teachers;
  for (int i = 1; i <= 8; ++i) {
    teachers.push_back(TeacherConfig{"PROF " + std::to_string(i), 17, 2, 3, 4,
                                     std::vector<std::string>{}, std::vector<std::string>{}});
  }
  input.Teachers = std::move(teachers);
  input.MaxNiv = 3;
  input.MaxShared = 5;
  return input;
}

// Runs `search` with a flag raised 100 ms in; gives up the whole test run if
// the search has not returned a minute later (it would run for minutes).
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
