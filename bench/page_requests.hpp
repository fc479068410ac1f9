// Random requests shaped like the page's: its four levels (hours 0 to 10 by
// half-hours, 0 to 10 classes, the fortnightly hour), 3 to 10 teachers (base 0
// to 30 h, overtime 0 to 10 h, 1 to 4 levels, 1 to 10 classes a level,
// required and avoided levels) and 0 to 5 split classes, 12 to 40 classes in
// all. Bases are drawn around the fair share of the hours, where requests are
// neither plainly impossible nor plainly easy: that is where searches are
// long. Seeded, so a run can be repeated.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "records.hpp"

namespace velmora::instances {

class PageRequests {
 public:
  explicit PageRequests(uint64_t seed, int64_t mostTeachers = 10, int64_t mostClasses = 40)
      : rng_(seed), mostTeachers_(mostTeachers), mostClasses_(mostClasses) {}

  InputData next() {
    static const std::array<const char*, 4> kLevels = {"6e", "5e", "4e", "3e"};
    InputData input;
    input.MaxNiv = 3;
    input.MaxShared = pick(0, 5);

    // The class total first, then spread over the levels, at most 10 each.
    const int64_t total = pick(12, mostClasses_);
    std::array<int64_t, 4> classes{};
    for (int64_t placed = 0; placed < total;) {
      const std::size_t level = static_cast<std::size_t>(pick(0, 3));
      if (classes[level] < 10) {
        ++classes[level];
        ++placed;
      }
    }
    StructureMap structure;
    double hours = 0;
    for (std::size_t i = 0; i < kLevels.size(); ++i) {
      LevelConfig level;
      // Mostly usual hours (2.5 to 5 h), now and then anywhere in 0 to 10 h.
      const int64_t halfHours = pick(0, 3) == 0 ? pick(0, 20) : pick(5, 10);
      level.HeuresCE = static_cast<double>(halfHours) / 2;
      level.Classes = classes[i];
      level.Q = pick(0, 2) == 0;
      structure[kLevels[i]] = level;
      hours += static_cast<double>(level.Classes) * (level.HeuresCE + (level.Q ? 0.5 : 0));
    }
    input.Structure = structure;

    const int64_t teacherCount = pick(3, mostTeachers_);
    const int64_t fair = static_cast<int64_t>(hours / static_cast<double>(teacherCount));
    std::vector<TeacherConfig> teachers;
    for (int64_t t = 0; t < teacherCount; ++t) {
      TeacherConfig teacher;
      teacher.Name = "PROF " + std::to_string(t + 1);
      teacher.Base = pick(0, 4) == 0 ? pick(0, 30) : std::clamp<int64_t>(fair - pick(-1, 4), 0, 30);
      teacher.HsaMax = pick(0, 4) == 0 ? pick(0, 10) : pick(0, 3);
      teacher.MaxNiv = pick(1, 4);
      teacher.MaxClassesPerLvl = pick(0, 2) == 0 ? pick(1, 10) : pick(2, 5);
      std::vector<std::string> requis, evite;
      for (const char* level : kLevels) {
        const int64_t state = pick(0, 19);
        if (state == 0) requis.push_back(level);
        if (state == 1) evite.push_back(level);
      }
      teacher.Requis = requis;
      teacher.Evite = evite;
      teachers.push_back(teacher);
    }
    input.Teachers = teachers;
    return input;
  }

 private:
  int64_t pick(int64_t low, int64_t high) {
    return std::uniform_int_distribution<int64_t>(low, high)(rng_);
  }

  std::mt19937_64 rng_;
  int64_t mostTeachers_;
  int64_t mostClasses_;
};

}  // namespace velmora::instances
