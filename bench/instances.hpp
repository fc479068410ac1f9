// Named solver instances, shared by the benchmark and by tests that compare a
// faster search with the literal one. Each is a request as the page could send
// it, with how long the literal search takes on it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "records.hpp"

namespace velmora::instances {

enum class Pace {
  kQuick,    // the literal search ends within seconds
  kMinutes,  // the literal search takes minutes
  kHours,    // the literal search runs for hours (not measured to its end)
};

struct Instance {
  std::string name;
  InputData input;
  Pace pace = Pace::kQuick;
};

// The page's structure with `perLevel` classes a level: 6e 4.5 h with the
// fortnightly hour, 5e, 4e, 3e 3.5 h.
inline StructureMap pageStructure(int64_t perLevel) {
  return StructureMap{{"6e", LevelConfig{4.5, perLevel, true}},
                      {"5e", LevelConfig{3.5, perLevel, false}},
                      {"4e", LevelConfig{3.5, perLevel, false}},
                      {"3e", LevelConfig{3.5, perLevel, false}}};
}

// `count` teachers "PROF 1".. with the page's card defaults (Niv. max 3,
// Cl. max/niv 4) and the given base and overtime.
inline std::vector<TeacherConfig> profs(int count, int64_t base, int64_t hsaMax = 2) {
  std::vector<TeacherConfig> teachers;
  for (int i = 1; i <= count; ++i) {
    teachers.push_back(TeacherConfig{"PROF " + std::to_string(i), base, hsaMax, 3, 4,
                                     std::vector<std::string>{}, std::vector<std::string>{}});
  }
  return teachers;
}

inline InputData school(int64_t perLevel, int teachers, int64_t base, int64_t maxShared,
                        int64_t hsaMax = 2) {
  return InputData{pageStructure(perLevel), profs(teachers, base, hsaMax), 3, maxShared};
}

// The page's default request is school(4, 4, 18, 0): 62 h of classes for four
// teachers of at least 18 h, so no allocation exists and the search is
// exhaustive. With a base of 15 h (or 14 h for five teachers, 12 h for six on
// 20 classes) allocations exist; the search then stops at the 51st distinct
// one, sooner or later depending on how deep it must back up first. Node
// counts of the literal search are noted beside each.
inline std::vector<Instance> all() {
  using P = Pace;
  return {
      {"page default", school(4, 4, 18, 0), P::kQuick},                   // 4.8e8 nodes, none found
      {"page default/shared 1", school(4, 4, 18, 1), P::kMinutes},        // 1.9e10, none found
      {"page default/shared 2", school(4, 4, 18, 2), P::kHours},          // far more than shared 1
      {"page base 15", school(4, 4, 15, 0), P::kQuick},                   // 1.0e7 nodes
      {"page base 15/shared 1", school(4, 4, 15, 1), P::kQuick},          // 2.5e4
      {"page base 15/shared 2", school(4, 4, 15, 2), P::kQuick},          // 2.7e5
      {"five teachers 20 classes base 14", school(5, 5, 14, 0), P::kMinutes},          // 1.9e9
      {"five teachers 20 classes base 14/shared 1", school(5, 5, 14, 1), P::kQuick},   // 2.1e8
      {"five teachers 20 classes base 15/shared 1", school(5, 5, 15, 1), P::kMinutes}, // 1.7e9
      {"six teachers 20 classes base 12", school(5, 6, 12, 0), P::kMinutes},           // 8.9e9
      {"six teachers 20 classes base 12/shared 1", school(5, 6, 12, 1), P::kQuick},    // 2.5e4
      {"six teachers 24 classes base 14/shared 1", school(6, 6, 14, 1), P::kHours},
      {"six teachers 24 classes base 14/shared 2", school(6, 6, 14, 2), P::kQuick},    // 3.2e4
      {"six teachers 24 classes base 15/shared 2", school(6, 6, 15, 2), P::kQuick},    // 3.9e5
  };
}

}  // namespace velmora::instances
