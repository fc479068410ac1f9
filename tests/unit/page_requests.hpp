// Seeded requests shaped like the page's: the four levels, a few classes
// each, two to four named teachers with services near their fair share and
// the form's ranges of limits, now and then required or avoided levels, a
// negative overtime or a shared class. About half have an allocation.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "records.hpp"

namespace velmora::testing {

class PageRequests {
 public:
  explicit PageRequests(uint64_t seed) : rng_(seed) {}

  InputData next() {
    static const std::vector<std::string> kLevels = {"6e", "5e", "4e", "3e"};
    InputData input;
    input.MaxNiv = 3;
    input.MaxShared = pick(0, 3) == 0 ? pick(1, 2) : 0;
    StructureMap structure;
    double hours = 0;
    for (const std::string& name : kLevels) {
      LevelConfig level;
      level.HeuresCE = static_cast<double>(pick(5, 10)) / 2;
      level.Classes = pick(0, 3);
      level.Q = pick(0, 3) == 0;
      hours += static_cast<double>(level.Classes) * (level.HeuresCE + (level.Q ? 0.5 : 0));
      structure[name] = level;
    }
    input.Structure = structure;
    const int64_t teacherCount = pick(2, 4);
    const int64_t fair = static_cast<int64_t>(hours) / teacherCount;
    std::vector<TeacherConfig> teachers;
    for (int64_t t = 0; t < teacherCount; ++t) {
      TeacherConfig teacher;
      teacher.Name = "PROF " + std::to_string(t + 1);
      teacher.Base = std::max<int64_t>(0, fair - pick(1, 4));
      teacher.HsaMax = pick(0, 19) == 0 ? -1 : pick(3, 6);
      teacher.MaxNiv = pick(0, 3) == 0 ? pick(1, 2) : pick(3, 4);
      teacher.MaxClassesPerLvl = pick(0, 3) == 0 ? pick(1, 2) : pick(3, 4);
      teacher.Requis = std::vector<std::string>{};
      teacher.Evite = std::vector<std::string>{};
      for (const std::string& name : kLevels) {
        const int64_t roll = pick(0, 19);
        if (roll == 0) teacher.Requis->push_back(name);
        if (roll == 1) teacher.Evite->push_back(name);
        if (roll == 2 && pick(0, 3) == 0) {  // both at once, as an odd saved file may have it
          teacher.Requis->push_back(name);
          teacher.Evite->push_back(name);
        }
      }
      teachers.push_back(teacher);
    }
    input.Teachers = teachers;
    return input;
  }

 private:
  int64_t pick(int64_t low, int64_t high) { return std::uniform_int_distribution<int64_t>(low, high)(rng_); }

  std::mt19937_64 rng_;
};

// Small requests with the values a hand-written body or an old saved file may
// hold: odd level names, levels without classes or with zero or negative
// hours, negative and huge bases and overtime, absent limits, required and
// avoided levels that have no class, negative split bounds. Kept small, as
// negative hours send the search to its plain literal form.
class OddRequests {
 public:
  explicit OddRequests(uint64_t seed) : rng_(seed) {}

  InputData next() {
    static const std::vector<std::string> kLevels = {"6e", "5e", "3e", "2nde", ""};
    InputData input;
    input.MaxShared = pick(-1, 2);
    StructureMap structure;
    int64_t classes = 0;
    for (const std::string& name : kLevels) {
      if (pick(0, 2) == 0) continue;
      LevelConfig level;
      level.Classes = std::min<int64_t>(pick(-1, 3), 7 - classes);
      const int64_t halfHours = pick(0, 9) == 0 ? -pick(1, 3) : pick(0, 9);
      level.HeuresCE = static_cast<double>(halfHours) / 2;
      if (pick(0, 29) == 0) level.HeuresCE = 1e12;
      level.Q = pick(0, 2) == 0;
      classes += std::max<int64_t>(level.Classes, 0);
      structure[name] = level;
    }
    if (pick(0, 9) > 0) input.Structure = structure;
    std::vector<TeacherConfig> teachers;
    const int64_t teacherCount = pick(0, 12) == 0 ? 0 : pick(1, 3);
    for (int64_t t = 0; t < teacherCount; ++t) {
      TeacherConfig teacher;
      teacher.Name = std::vector<std::string>{"A", "B", "A", "É<&>"}[static_cast<std::size_t>(pick(0, 3))];
      teacher.Base = pick(-2, 5);
      if (pick(0, 29) == 0) teacher.Base = pick(0, 1) ? int64_t{4} << 60 : -(int64_t{4} << 60);
      teacher.HsaMax = pick(0, 9) == 0 ? pick(-2, -1) : pick(0, 10);
      if (pick(0, 29) == 0) teacher.HsaMax = int64_t{4} << 60;
      teacher.MaxNiv = pick(-1, 3);
      teacher.MaxClassesPerLvl = pick(-1, 3);
      if (pick(0, 4) == 0) teacher.Requis = names();
      if (pick(0, 4) == 0) teacher.Evite = names();
      teachers.push_back(teacher);
    }
    if (pick(0, 19) > 0) input.Teachers = teachers;
    return input;
  }

 private:
  int64_t pick(int64_t low, int64_t high) { return std::uniform_int_distribution<int64_t>(low, high)(rng_); }
  std::vector<std::string> names() {
    static const std::vector<std::string> kNames = {"6e", "5e", "3e", "2nde", "", "1ère"};
    std::vector<std::string> chosen;
    for (int64_t i = pick(0, 2); i > 0; --i) chosen.push_back(kNames[static_cast<std::size_t>(pick(0, 5))]);
    return chosen;
  }

  std::mt19937_64 rng_;
};

}  // namespace velmora::testing
