// Four families of requests the page can send, drawn to find where the exact
// search is slow, and the one-field changes of the hill-climb. Every request
// stays within the form's ranges: four levels of 0 to 10 h by half-hours with
// 0 to 10 classes and the fortnightly hour, at most 10 teachers with a base of
// 0 to 30 h, 0 to 10 h of overtime, 1 to 4 levels, 1 to 10 classes a level,
// and 0 to 5 shared classes.
//
// - uniform: every field drawn evenly over its range;
// - tight: bases adding up to within 3 h of the class hours;
// - school: a real collège at its tightest: 16 to 32 classes at the usual
//   hours, teachers of 18 h or 15 h and one part-time service that fills the
//   team to the class hours, most often to the last half-hour below them;
// - team: 7 to 9 teachers, 22 to 32 classes, 3 to 5 shared classes and small
//   per-teacher limits.
// Seeded, so a run can be repeated.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "form_ranges.hpp"
#include "records.hpp"

namespace velmora::instances {

enum class Family { kUniform, kTight, kSchool, kTeam };

inline const std::array<const char*, 4> kFamilyNames = {"uniform", "tight", "school", "team"};

// The family named `name`; false when there is none.
inline bool familyNamed(const std::string& name, Family& family) {
  for (std::size_t i = 0; i < kFamilyNames.size(); ++i) {
    if (name == kFamilyNames[i]) {
      family = static_cast<Family>(i);
      return true;
    }
  }
  return false;
}

inline const std::array<const char*, 4> kPageLevels = {"6e", "5e", "4e", "3e"};

using form::kMostBase;
using form::kMostClassesPerLevel;
using form::kMostLevelHalfHours;
using form::kMostLevels;
using form::kMostOvertime;
using form::kMostShared;
using form::kMostTeachers;

class SchoolRequests {
 public:
  explicit SchoolRequests(uint64_t seed) : rng_(seed) {}

  int64_t pick(int64_t low, int64_t high) {
    return std::uniform_int_distribution<int64_t>(low, high)(rng_);
  }

  InputData next(Family family) {
    switch (family) {
      case Family::kUniform: return uniform();
      case Family::kTight: return tight();
      case Family::kSchool: return school();
      case Family::kTeam: return team();
    }
    return uniform();
  }

  // Changes one field of `input` to another value within its range.
  void mutate(InputData& input) {
    StructureMap& structure = *input.Structure;
    std::vector<TeacherConfig>& teachers = *input.Teachers;
    const std::string level = kPageLevels[static_cast<std::size_t>(pick(0, 3))];
    TeacherConfig& teacher = teachers[static_cast<std::size_t>(pick(0, static_cast<int64_t>(teachers.size()) - 1))];
    auto nudge = [&](int64_t value, int64_t low, int64_t high) {
      // Mostly a small step, now and then anywhere in the range.
      int64_t next = pick(0, 3) == 0 ? pick(low, high) : value + (pick(0, 1) == 0 ? -1 : 1) * pick(1, 2);
      next = std::clamp(next, low, high);
      return next == value ? std::clamp(value + (value == high ? -1 : 1), low, high) : next;
    };
    switch (pick(0, 10)) {
      case 0: {
        LevelConfig& config = structure[level];
        const int64_t half = static_cast<int64_t>(config.HeuresCE * 2);
        config.HeuresCE = static_cast<double>(nudge(half, 0, kMostLevelHalfHours)) / 2;
        break;
      }
      case 1: {
        LevelConfig& config = structure[level];
        config.Classes = nudge(config.Classes, 0, kMostClassesPerLevel);
        break;
      }
      case 2: structure[level].Q = !structure[level].Q; break;
      case 3:
      case 4: teacher.Base = nudge(teacher.Base, 0, kMostBase); break;
      case 5: teacher.HsaMax = nudge(teacher.HsaMax, 0, kMostOvertime); break;
      case 6: teacher.MaxNiv = nudge(std::max<int64_t>(teacher.MaxNiv, 1), 1, kMostLevels); break;
      case 7:
        teacher.MaxClassesPerLvl =
            nudge(std::max<int64_t>(teacher.MaxClassesPerLvl, 1), 1, kMostClassesPerLevel);
        break;
      case 8: toggle(teacher.Requis, level); break;
      case 9: toggle(teacher.Evite, level); break;
      default: input.MaxShared = nudge(input.MaxShared, 0, kMostShared); break;
    }
  }

 private:
  static void toggle(std::optional<std::vector<std::string>>& levels, const std::string& level) {
    if (!levels) levels.emplace();
    auto found = std::find(levels->begin(), levels->end(), level);
    if (found == levels->end()) {
      levels->push_back(level);
    } else {
      levels->erase(found);
    }
  }

  static double classHours(const StructureMap& structure) {
    double hours = 0;
    for (const auto& [name, level] : structure) {
      hours += static_cast<double>(level.Classes) * (level.HeuresCE + (level.Q ? 0.5 : 0));
    }
    return hours;
  }

  TeacherConfig teacher(std::size_t index, int64_t base, int64_t overtime, int64_t levels,
                        int64_t perLevel) {
    return TeacherConfig{"PROF " + std::to_string(index + 1), base, overtime, levels, perLevel,
                         std::vector<std::string>{}, std::vector<std::string>{}};
  }

  // A required or avoided level now and then, one chance in `odds` per level.
  void someLevelRules(TeacherConfig& config, int64_t odds) {
    for (const char* level : kPageLevels) {
      const int64_t draw = pick(0, odds - 1);
      if (draw == 0) config.Requis->push_back(level);
      if (draw == 1) config.Evite->push_back(level);
    }
  }

  InputData uniform() {
    const int64_t shared = pick(0, kMostShared);
    StructureMap structure;
    for (const char* level : kPageLevels) {
      structure[level] = LevelConfig{static_cast<double>(pick(0, kMostLevelHalfHours)) / 2,
                                     pick(0, kMostClassesPerLevel), pick(0, 1) == 0};
    }
    std::vector<TeacherConfig> teachers;
    const int64_t count = pick(1, kMostTeachers);
    for (int64_t t = 0; t < count; ++t) {
      TeacherConfig config = teacher(static_cast<std::size_t>(t), pick(0, kMostBase), pick(0, kMostOvertime),
                                     pick(1, kMostLevels), pick(1, kMostClassesPerLevel));
      someLevelRules(config, 8);
      teachers.push_back(config);
    }
    return InputData{structure, teachers, 3, shared};
  }

  // `total` classes spread at random over the four levels, at most 10 each.
  std::array<int64_t, 4> spreadClasses(int64_t total) {
    std::array<int64_t, 4> classes{};
    for (int64_t placed = 0; placed < total;) {
      const std::size_t level = static_cast<std::size_t>(pick(0, 3));
      if (classes[level] < kMostClassesPerLevel) {
        ++classes[level];
        ++placed;
      }
    }
    return classes;
  }

  // Usual hours: 6e 4 to 5 h, the others 3 to 4 h, the fortnightly hour now
  // and then.
  StructureMap usualStructure(int64_t fewest, int64_t most) {
    StructureMap structure;
    const int64_t total = pick(fewest, most);
    const std::array<int64_t, 4> classes = spreadClasses(total);
    const bool sixthUsual = pick(0, 3) != 0;
    for (std::size_t i = 0; i < kPageLevels.size(); ++i) {
      const int64_t half = i == 0 ? (sixthUsual ? 9 : pick(8, 10)) : (pick(0, 4) != 0 ? 7 : pick(6, 8));
      structure[kPageLevels[i]] = LevelConfig{static_cast<double>(half) / 2, classes[i], pick(0, 5) == 0};
    }
    return structure;
  }

  InputData tight() {
    const int64_t shared = pick(0, kMostShared);
    StructureMap structure = usualStructure(8, 40);
    const int64_t hours = static_cast<int64_t>(classHours(structure));
    const int64_t count = std::clamp<int64_t>(hours / pick(12, 22) + 1, 2, kMostTeachers);
    // Bases summing to the class hours give or take 3 h, spread evenly.
    int64_t left = std::max<int64_t>(0, hours + pick(-3, 3));
    std::vector<TeacherConfig> teachers;
    for (int64_t t = 0; t < count; ++t) {
      const int64_t share = std::clamp<int64_t>(left / (count - t) + pick(-2, 2), 0, kMostBase);
      const int64_t base = t + 1 == count ? std::clamp<int64_t>(left, 0, kMostBase) : share;
      left -= base;
      TeacherConfig config = teacher(static_cast<std::size_t>(t), base, pick(0, 4), pick(1, kMostLevels),
                                     pick(0, 2) == 0 ? pick(1, kMostClassesPerLevel) : pick(2, 6));
      someLevelRules(config, 12);
      teachers.push_back(config);
    }
    return InputData{structure, teachers, 3, shared};
  }

  InputData school() {
    const int64_t shared = pick(0, kMostShared);
    StructureMap structure;
    const int64_t total = pick(16, 32);
    // The usual hours: 6e 4.5 h, the others 3.5 h; now and then a
    // fortnightly hour or 4 h in 6e.
    const std::array<int64_t, 4> classes = spreadClasses(total);
    for (std::size_t i = 0; i < kPageLevels.size(); ++i) {
      const double hours = i == 0 ? (pick(0, 4) == 0 ? 4.0 : 4.5) : 3.5;
      structure[kPageLevels[i]] = LevelConfig{hours, classes[i], pick(0, 7) == 0};
    }
    const double hours = classHours(structure);
    // At their tightest: the bases add up to the class hours less half an
    // hour (the whole hours below them), now and then a little lower.
    int64_t left = static_cast<int64_t>(hours - 0.5);
    if (pick(0, 3) == 0) left -= pick(0, 3);
    std::vector<TeacherConfig> teachers;
    const int64_t fullService = pick(0, 3) == 0 ? 15 : 18;
    while (left > 0 && static_cast<int64_t>(teachers.size()) < kMostTeachers) {
      const bool last = static_cast<int64_t>(teachers.size()) + 1 == kMostTeachers;
      const int64_t service = pick(0, 4) == 0 ? 33 - fullService : fullService;
      const int64_t base = last || left <= service ? std::min<int64_t>(left, kMostBase) : service;
      left -= base;
      TeacherConfig config = teacher(teachers.size(), base, pick(2, 4), pick(2, 4), pick(3, 6));
      someLevelRules(config, 14);
      teachers.push_back(config);
    }
    if (teachers.empty()) teachers.push_back(teacher(0, 0, pick(2, 4), 3, 4));
    return InputData{structure, teachers, 3, shared};
  }

  InputData team() {
    const int64_t shared = pick(3, kMostShared);
    StructureMap structure = usualStructure(22, 32);
    const double hours = classHours(structure);
    const int64_t count = pick(7, 9);
    const int64_t fair = static_cast<int64_t>(hours / static_cast<double>(count));
    std::vector<TeacherConfig> teachers;
    for (int64_t t = 0; t < count; ++t) {
      TeacherConfig config = teacher(static_cast<std::size_t>(t), std::clamp<int64_t>(fair - pick(-1, 3), 0, kMostBase),
                                     pick(1, 3), pick(2, 3), pick(2, 4));
      someLevelRules(config, 16);
      teachers.push_back(config);
    }
    return InputData{structure, teachers, 3, shared};
  }

  std::mt19937_64 rng_;
};

}  // namespace velmora::instances
