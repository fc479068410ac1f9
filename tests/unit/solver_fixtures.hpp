// Small builders for solver tests: requests written as data, and placements
// made by hand on a prepared state the way the search makes them.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <pthread.h>
#endif

#include "model.hpp"
#include "records.hpp"

namespace velmora::testing {

inline LevelConfig level(double hours, int64_t classes, bool quinzaine = false) {
  return LevelConfig{hours, classes, quinzaine};
}

inline TeacherConfig teacher(std::string name, int64_t base, int64_t hsaMax, int64_t maxNiv = 0,
                             int64_t maxClassesPerLvl = 0, std::vector<std::string> requis = {},
                             std::vector<std::string> evite = {}) {
  return TeacherConfig{std::move(name), base,          hsaMax,          maxNiv,
                       maxClassesPerLvl, std::move(requis), std::move(evite)};
}

inline InputData request(StructureMap structure, std::vector<TeacherConfig> teachers,
                         int64_t maxShared = 0) {
  return InputData{std::move(structure), std::move(teachers), 3, maxShared};
}

// PROF 2, PROF 1, PROF 3 in teacher order; classes after preparation:
// 0 = 3e (weight 9, quinzaine, shares 4 and 5), 1 and 2 = 6e (weight 8).
// `base` is PROF 2's and PROF 1's; `prof3Requis` the levels PROF 3 requires.
inline SolverState threeProfs(int64_t base = 0, std::vector<std::string> prof3Requis = {}) {
  return prepareState(request({{"6e", level(4, 2)}, {"3e", level(4, 1, true)}},
                              {teacher("PROF 2", base, 20), teacher("PROF 1", base, 20),
                               teacher("PROF 3", 0, 20, 0, 0, std::move(prof3Requis))}));
}
constexpr std::size_t kProf2 = 0, kProf1 = 1, kProf3 = 2;

// Places class c whole with teacher t, keeping the state's invariants.
inline void placeWhole(SolverState& s, std::size_t c, std::size_t t) {
  const Class& cls = s.classes[c];
  s.assignments[c] = ClassAssignment{false, static_cast<int64_t>(t), cls.Poids, 0, 0};
  s.teacherPoids[t] += cls.Poids;
  if (s.teacherLevelCount[t * s.levels.size() + cls.level]++ == 0) ++s.teacherLevelsHeld[t];
}

// Splits class c: t1 takes the truncated half, t2 the rest.
inline void placeSplit(SolverState& s, std::size_t c, std::size_t t1, std::size_t t2) {
  const Class& cls = s.classes[c];
  const Poids p1 = cls.Poids / 2, p2 = cls.Poids - p1;
  s.assignments[c] =
      ClassAssignment{true, static_cast<int64_t>(t1), p1, static_cast<int64_t>(t2), p2};
  s.teacherPoids[t1] += p1;
  s.teacherPoids[t2] += p2;
  if (s.teacherLevelCount[t1 * s.levels.size() + cls.level]++ == 0) ++s.teacherLevelsHeld[t1];
  if (s.teacherLevelCount[t2 * s.levels.size() + cls.level]++ == 0) ++s.teacherLevelsHeld[t2];
  ++s.currentShared;
}

// One line per teacher entry, to compare solutions as text:
// "NAME 6.5 h [6e,3e] 1 classe de 6e (classe entière) / …".
inline std::string describe(const Solution& solution) {
  std::ostringstream out;
  for (const auto& [key, entry] : solution) {
    out << key;
    if (entry.Name != key) out << "(name " << entry.Name << ")";
    out << " " << entry.Heures << " h [";
    for (std::size_t i = 0; i < entry.Niveaux.size(); ++i) out << (i ? "," : "") << entry.Niveaux[i];
    out << "]";
    for (std::size_t i = 0; i < entry.Details.size(); ++i) out << (i ? " / " : " ") << entry.Details[i];
    out << "\n";
  }
  return out.str();
}

inline std::vector<std::string> describe(const std::vector<Solution>& solutions) {
  std::vector<std::string> texts;
  for (const Solution& solution : solutions) texts.push_back(describe(solution));
  return texts;
}

#ifndef _WIN32
// Runs body on a thread of its own with a stack of `bytes` and waits for it,
// the way a request's thread runs with little stack. False when the stack size
// is refused or the thread cannot be started.
template <class F>
bool runOnStack(std::size_t bytes, F body) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_t thread;
  const bool started =
      pthread_attr_setstacksize(&attr, bytes) == 0 &&
      pthread_create(
          &thread, &attr,
          [](void* arg) -> void* {
            (*static_cast<F*>(arg))();
            return nullptr;
          },
          &body) == 0;
  if (started) pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  return started;
}
#endif

// A request that keeps both searches busy for far longer than a test runs:
// forty levels of one class each, weights multiples of 4 half-hours too wide
// for the fast search's tables, and two teachers whose exact loads are 2 more
// than a multiple of 4, so no allocation exists and nothing but the loads
// prunes the 2^40 ways of sharing the classes out (the fast search was still
// running after 5 s, the literal one never ends).
inline InputData slowForBothSearches() {
  StructureMap structure;
  int64_t units = 0;  // the sum of r over the levels; a level's hours are 2r
  uint64_t x = 12345;
  for (int i = 0; i < 40; ++i) {
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    const int64_t r = 25000 + static_cast<int64_t>((x >> 33) % 25000);
    structure["N" + std::to_string(10 + i)] = level(static_cast<double>(2 * r), 1);
    units += r;
  }
  // Bases adding up to half the weight, both odd.
  const int64_t baseA = units % 2 == 0 ? units + 1 : units;
  const int64_t baseB = 2 * units - baseA;
  return request(structure, {teacher("A", baseA, 0, 40), teacher("B", baseB, 0, 40)});
}

}  // namespace velmora::testing
