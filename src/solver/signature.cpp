// Acceptance of a complete allocation and its canonical signature: the text
// that states, per teacher, the weights held at each level and nothing else,
// so that allocations differing only in which class of a level went to whom,
// or in who shares with whom, count as one.
#include <algorithm>
#include <string>
#include <vector>

#include "model.hpp"

namespace velmora {

bool SolverState::validate() {
  // Cheap tests first: the signature is built only for an allocation that
  // gives every teacher the minimum and every required level.
  for (std::size_t t = 0; t < teachers.size(); ++t) {
    const Teacher& teacher = teachers[t];
    if (teacherPoids[t] < teacher.MinPoids) return false;
    if (teacher.requisWithoutClasses) return false;
    for (LevelId level : teacher.requisLevels) {
      if (levelCount(t, level) == 0) return false;
    }
  }
  return seenSignatures.insert(getSignature()).second;
}

std::string SolverState::getSignature() const {
  const std::size_t n = teachers.size();

  // Every weight held, tagged with its teacher's place in the text and its
  // level; sorting the tags puts the text in order: teachers by name, levels
  // by name bytes (level ids follow them), weights ascending.
  struct Held {
    std::size_t rank;
    LevelId level;
    Poids weight;
  };
  std::vector<Held> held;
  held.reserve(classes.size() * 2);
  for (std::size_t c = 0; c < classes.size(); ++c) {
    const ClassAssignment& a = assignments[c];
    const LevelId level = classes[c].level;
    held.push_back(Held{signatureRank[static_cast<std::size_t>(a.T1)], level, a.P1});
    if (a.Shared) held.push_back(Held{signatureRank[static_cast<std::size_t>(a.T2)], level, a.P2});
  }
  std::sort(held.begin(), held.end(), [](const Held& a, const Held& b) {
    if (a.rank != b.rank) return a.rank < b.rank;
    if (a.level != b.level) return a.level < b.level;
    return a.weight < b.weight;
  });

  // "NAME:L=w,w|L=w;NAME:" — nothing escaped, nothing added.
  std::string text;
  std::size_t k = 0;
  for (std::size_t r = 0; r < n; ++r) {
    if (r > 0) text += ';';
    text += teachers[signatureOrder[r]].Name;
    text += ':';
    for (bool firstLevel = true; k < held.size() && held[k].rank == r; firstLevel = false) {
      if (!firstLevel) text += '|';
      const LevelId level = held[k].level;
      text += levels[level].name;
      text += '=';
      for (bool firstWeight = true; k < held.size() && held[k].rank == r && held[k].level == level;
           ++k, firstWeight = false) {
        if (!firstWeight) text += ',';
        text += std::to_string(held[k].weight);
      }
    }
  }
  return text;
}

}  // namespace velmora
