// Preparation of the model: the request's levels expanded into weighted
// classes, the teachers' limits with their defaults, the starting state.
#include "model.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>

namespace velmora {

namespace {

constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();
constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();

// A teacher who leaves max_niv or max_classes_per_lvl at 0 or below gets these.
constexpr int64_t kDefaultMaxNiv = 3;
constexpr int64_t kDefaultMaxClassesPerLvl = 999;

// Order of the classes among equal weights: the usual levels from the
// youngest, then any other level name after them (by bytes, through the id).
int classOrderKey(const std::string& name) {
  if (name == "6e") return 0;
  if (name == "5e") return 1;
  if (name == "4e") return 2;
  if (name == "3e") return 3;
  return 4;
}

}  // namespace

int64_t saturatingAdd(int64_t a, int64_t b) {
  int64_t sum;
  if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? kInt64Max : kInt64Min;
  return sum;
}

int64_t saturatingDouble(int64_t a) { return saturatingAdd(a, a); }

Poids levelWeight(const LevelConfig& level) {
  // Twice the hours is exact in binary; truncation drops fractions of a
  // half-hour (3.75 h gives 7, −1.25 h gives −2). A value outside the int64
  // range would make the conversion undefined, so it is clamped first.
  const double twice = 2.0 * level.HeuresCE;
  Poids weight;
  if (std::isnan(twice)) {
    weight = 0;
  } else if (twice >= 9223372036854775808.0) {  // 2^63
    weight = kInt64Max;
  } else if (twice < -9223372036854775808.0) {
    weight = kInt64Min;
  } else {
    weight = static_cast<Poids>(twice);  // truncates toward zero
  }
  // The fortnightly split-group hour adds half an hour a week.
  return level.Q ? saturatingAdd(weight, 1) : weight;
}

int levelRank(const std::string& name) {
  if (name == "5e") return 1;
  if (name == "4e") return 2;
  if (name == "3e") return 3;
  return 0;  // "6e" and any name outside the usual four
}

SolverState prepareState(const InputData& input) {
  SolverState state;

  // Levels that have classes, in byte order of their names (the structure map
  // iterates that way), and their classes.
  std::map<std::string, LevelId> levelIds;
  if (input.Structure) {
    for (const auto& [name, config] : *input.Structure) {
      if (config.Classes <= 0) continue;
      const LevelId id = state.levels.size();
      state.levels.push_back(Level{name, config.Q, levelRank(name)});
      levelIds.emplace(name, id);
      const Poids weight = levelWeight(config);
      for (int64_t i = 0; i < config.Classes; ++i) state.classes.push_back(Class{name, weight, id});
    }
  }

  // Heaviest first; among equal weights 6e, 5e, 4e, 3e, then other names by
  // bytes. Classes of one level are alike, so the order is fully determined
  // and a level's classes are contiguous.
  std::stable_sort(state.classes.begin(), state.classes.end(), [](const Class& a, const Class& b) {
    if (a.Poids != b.Poids) return a.Poids > b.Poids;
    const int keyA = classOrderKey(a.Niveau), keyB = classOrderKey(b.Niveau);
    if (keyA != keyB) return keyA < keyB;
    return a.level < b.level;
  });

  const std::size_t levelTotal = state.levels.size();
  if (input.Teachers) {
    for (const TeacherConfig& config : *input.Teachers) {
      Teacher teacher;
      teacher.Name = config.Name;
      teacher.MinPoids = saturatingDouble(config.Base);
      teacher.MaxPoids = saturatingDouble(saturatingAdd(config.Base, config.HsaMax));
      teacher.MaxNiv = config.MaxNiv > 0 ? config.MaxNiv : kDefaultMaxNiv;
      teacher.MaxClassesPerLvl =
          config.MaxClassesPerLvl > 0 ? config.MaxClassesPerLvl : kDefaultMaxClassesPerLvl;
      if (config.Requis) teacher.Requis.insert(config.Requis->begin(), config.Requis->end());
      if (config.Evite) teacher.Evite.insert(config.Evite->begin(), config.Evite->end());

      for (const std::string& name : teacher.Requis) {
        const auto found = levelIds.find(name);
        if (found == levelIds.end()) {
          teacher.requisWithoutClasses = true;  // nothing of that level can ever be held
        } else {
          teacher.requisLevels.push_back(found->second);
        }
      }
      teacher.evites.assign(levelTotal, 0);
      for (const std::string& name : teacher.Evite) {
        const auto found = levelIds.find(name);
        if (found != levelIds.end()) teacher.evites[found->second] = 1;
      }
      state.teachers.push_back(std::move(teacher));
    }
  }
  state.maxShared = input.MaxShared;  // the request's global max_niv plays no part

  // Signature order: names by bytes; identical names keep request order, which
  // depends on the names alone and so is the same for every allocation.
  const std::size_t teacherTotal = state.teachers.size();
  state.signatureOrder.resize(teacherTotal);
  std::iota(state.signatureOrder.begin(), state.signatureOrder.end(), std::size_t{0});
  std::stable_sort(state.signatureOrder.begin(), state.signatureOrder.end(),
                   [&](std::size_t a, std::size_t b) {
                     return state.teachers[a].Name < state.teachers[b].Name;
                   });
  state.signatureRank.resize(teacherTotal);
  for (std::size_t r = 0; r < teacherTotal; ++r) state.signatureRank[state.signatureOrder[r]] = r;

  // Display order: by rank, and among equal ranks by name bytes (ids already
  // follow name bytes, and the sort is stable).
  state.displayOrder.resize(levelTotal);
  std::iota(state.displayOrder.begin(), state.displayOrder.end(), LevelId{0});
  std::stable_sort(state.displayOrder.begin(), state.displayOrder.end(),
                   [&](LevelId a, LevelId b) { return state.levels[a].rank < state.levels[b].rank; });

  state.assignments.assign(state.classes.size(), ClassAssignment{});
  state.teacherPoids.assign(teacherTotal, 0);
  state.teacherLevelCount.assign(teacherTotal * levelTotal, 0);
  state.teacherLevelsHeld.assign(teacherTotal, 0);
  return state;
}

}  // namespace velmora
