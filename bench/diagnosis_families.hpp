// Seeded requests without any allocation in six families, shaped like the
// page's (the four levels, the form's ranges): bases above the classes,
// overtime too short for them, one teacher's limits too tight, a required
// level in conflict, classes too heavy, and "subtle" ones that no cause
// explains. Each family starts from a random school and breaks it its own
// way; requests that still have an allocation are skipped. Also small
// requests for the recall measure.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "causes.hpp"
#include "deadline_watch.hpp"
#include "records.hpp"
#include "solve.hpp"

namespace velmora::bench {

class Families {
 public:
  enum Family { kBase, kOvertime, kLimits, kRequired, kHeavy, kSubtle, kCount };
  static const char* name(int family) {
    static const char* const kNames[] = {"base too high", "overtime too short", "a teacher's limits",
                                         "required level conflict", "heavy classes", "subtle"};
    return kNames[family];
  }

  explicit Families(uint64_t seed) : rng_(seed) {}

  // The next request of `family` that has no allocation (the search proved
  // it within 5 s).
  InputData next(int family) {
    for (;;) {
      InputData input = school();
      breakIt(family, input);
      if (family == kSubtle && hasCause(input)) continue;
      DeadlineWatch watch(nullptr, std::chrono::seconds(5));
      const ExistsResult exists = HasSolution(input, watch.startSearch(std::chrono::seconds(5)));
      if (!exists.exists && !exists.stopped) return input;
    }
  }

  // Two or three teachers, one to three levels of one to three classes.
  InputData small() {
    static const std::vector<std::string> kLevels = {"6e", "5e", "4e", "3e"};
    InputData input;
    input.MaxNiv = 3;
    input.MaxShared = pick(0, 2) == 0 ? 1 : 0;
    StructureMap structure;
    int64_t halfHours = 0;
    const int64_t levels = pick(1, 3);
    for (int64_t l = 0; l < levels; ++l) {
      LevelConfig level{static_cast<double>(pick(4, 9)) / 2, pick(1, 3), false};
      halfHours += level.Classes * static_cast<int64_t>(2 * level.HeuresCE);
      structure[kLevels[static_cast<std::size_t>(l)]] = level;
    }
    input.Structure = structure;
    const int64_t count = pick(2, 3);
    std::vector<TeacherConfig> teachers;
    for (int64_t t = 0; t < count; ++t) {
      TeacherConfig teacher;
      teacher.Name = std::string(1, static_cast<char>('A' + t));
      teacher.Base = std::max<int64_t>(0, halfHours / 2 / count + pick(-3, 4));
      teacher.HsaMax = pick(0, 3);
      teacher.MaxNiv = pick(1, 3);
      teacher.MaxClassesPerLvl = pick(1, 3);
      teacher.Requis = std::vector<std::string>{};
      teacher.Evite = std::vector<std::string>{};
      for (int64_t l = 0; l < levels; ++l) {
        const int64_t roll = pick(0, 9);
        if (roll == 0) teacher.Requis->push_back(kLevels[static_cast<std::size_t>(l)]);
        if (roll == 1) teacher.Evite->push_back(kLevels[static_cast<std::size_t>(l)]);
      }
      teachers.push_back(teacher);
    }
    input.Teachers = teachers;
    return input;
  }

 private:
  int64_t pick(int64_t low, int64_t high) { return std::uniform_int_distribution<int64_t>(low, high)(rng_); }

  static double hoursOf(const InputData& input) {
    double hours = 0;
    for (const auto& [name, level] : *input.Structure) {
      hours += static_cast<double>(level.Classes) * (level.HeuresCE + (level.Q ? 0.5 : 0));
    }
    return hours;
  }

  static int64_t sumOf(const InputData& input, const std::function<int64_t(const TeacherConfig&)>& part) {
    int64_t sum = 0;
    for (const TeacherConfig& t : *input.Teachers) sum += part(t);
    return sum;
  }

  // A school of the page's shape whose bases share the classes out, with
  // a little overtime and loose limits: most have allocations.
  InputData school() {
    static const std::vector<std::string> kLevels = {"6e", "5e", "4e", "3e"};
    InputData input;
    input.MaxNiv = 3;
    input.MaxShared = pick(0, 2) == 0 ? pick(1, 2) : 0;
    StructureMap structure;
    for (const std::string& name : kLevels) {
      const bool sixth = name == "6e";
      structure[name] = LevelConfig{sixth ? 4.5 : static_cast<double>(pick(6, 8)) / 2, pick(2, 7), sixth};
    }
    input.Structure = structure;
    const double hours = hoursOf(input);
    const int64_t count = std::clamp<int64_t>(static_cast<int64_t>(hours / 18) + pick(0, 2), 3, 10);
    std::vector<TeacherConfig> teachers;
    for (int64_t t = 0; t < count; ++t) {
      TeacherConfig teacher;
      teacher.Name = "PROF " + std::to_string(t + 1);
      teacher.Base = std::max<int64_t>(1, static_cast<int64_t>(hours) / count - pick(1, 3));
      teacher.HsaMax = pick(2, 4);
      teacher.MaxNiv = pick(2, 4);
      teacher.MaxClassesPerLvl = pick(3, 5);
      teacher.Requis = std::vector<std::string>{};
      teacher.Evite = std::vector<std::string>{};
      teachers.push_back(teacher);
    }
    input.Teachers = teachers;
    return input;
  }

  TeacherConfig& anyTeacher(InputData& input) {
    return (*input.Teachers)[static_cast<std::size_t>(pick(0, static_cast<int64_t>(input.Teachers->size()) - 1))];
  }

  void breakIt(int family, InputData& input) {
    static const std::vector<std::string> kLevels = {"6e", "5e", "4e", "3e"};
    std::vector<TeacherConfig>& teachers = *input.Teachers;
    const int64_t hours = static_cast<int64_t>(hoursOf(input));
    switch (family) {
      case kBase: {  // the bases ask 1 to 12 h more than the classes hold
        const int64_t excess = hours - sumOf(input, [](const TeacherConfig& t) { return t.Base; }) + pick(1, 12);
        for (int64_t h = 0; h < excess; ++h) ++teachers[static_cast<std::size_t>(h) % teachers.size()].Base;
        break;
      }
      case kOvertime: {  // the maxima fall 1 to 6 h short of the classes
        for (TeacherConfig& t : teachers) t.HsaMax = 0;
        int64_t shortBy = hours - sumOf(input, [](const TeacherConfig& t) { return t.Base; });
        shortBy -= pick(1, 6);
        for (int64_t h = 0; h < shortBy; ++h) ++teachers[static_cast<std::size_t>(h) % teachers.size()].HsaMax;
        break;
      }
      case kLimits: {  // one teacher held to one or two levels of few classes, or avoiding most
        TeacherConfig& t = anyTeacher(input);
        t.MaxNiv = pick(1, 2);
        t.MaxClassesPerLvl = pick(1, 2);
        if (pick(0, 1) == 0) {
          for (const std::string& level : kLevels) {
            if (pick(0, 2) > 0) t.Evite->push_back(level);
          }
        }
        t.Base += pick(0, 4);
        break;
      }
      case kRequired: {  // a level required by more teachers than it has classes, or beyond their limits
        const std::string level = kLevels[static_cast<std::size_t>(pick(0, 3))];
        const int64_t classes = (*input.Structure)[level].Classes;
        for (int64_t k = 0; k <= classes && k < static_cast<int64_t>(teachers.size()); ++k) {
          teachers[static_cast<std::size_t>(k)].Requis->push_back(level);
        }
        if (pick(0, 1) == 0) {
          TeacherConfig& t = anyTeacher(input);
          t.MaxNiv = 1;
          for (const std::string& other : kLevels) {
            if (other != level && pick(0, 1) == 0) t.Requis->push_back(other);
          }
        }
        break;
      }
      case kHeavy: {  // classes of 8 to 10 h, past some teachers' maxima
        for (auto& [name, level] : *input.Structure) {
          if (pick(0, 1) == 0) {
            level.HeuresCE = static_cast<double>(pick(16, 20)) / 2;
            level.Classes = std::max<int64_t>(1, level.Classes - 2);
          }
        }
        const int64_t fair = static_cast<int64_t>(hoursOf(input)) / static_cast<int64_t>(teachers.size());
        for (TeacherConfig& t : teachers) {
          t.Base = std::max<int64_t>(0, fair - pick(2, 6));
          t.HsaMax = pick(0, 3);
        }
        break;
      }
      default: {  // subtle: tight limits everywhere, a few marks
        for (TeacherConfig& t : teachers) {
          t.HsaMax = pick(0, 2);
          t.MaxNiv = pick(1, 3);
          t.MaxClassesPerLvl = pick(1, 4);
          const int64_t roll = pick(0, 5);
          if (roll == 0) t.Requis->push_back(kLevels[static_cast<std::size_t>(pick(0, 3))]);
          if (roll == 1) t.Evite->push_back(kLevels[static_cast<std::size_t>(pick(0, 3))]);
        }
        break;
      }
    }
  }

  std::mt19937_64 rng_;
};

}  // namespace velmora::bench
