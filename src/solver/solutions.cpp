// addSolution: the cap of 50, then one SolutionTeacher per teacher.
#include "solutions.hpp"

#include <algorithm>
#include <vector>

namespace velmora {

std::string frenchHours(Poids weight) {
  // weight / 2 with the remainder as ",5": exact, where weight × 0.5 as a
  // double would round beyond 2^53.
  const Poids whole = weight / 2;
  if (weight % 2 == 0) return std::to_string(whole);
  const char* sign = (weight < 0 && whole == 0) ? "-" : "";
  return sign + std::to_string(whole) + ",5";
}

void SolverState::addSolution() {
  if (solutions.size() >= kMaxSolutions) {
    tooMany = true;
    return;
  }

  Solution solution;
  std::vector<Poids> shares;
  for (std::size_t t = 0; t < teachers.size(); ++t) {
    SolutionTeacher entry;
    entry.Name = teachers[t].Name;
    entry.Heures = static_cast<double>(teacherPoids[t]) * 0.5;

    for (LevelId level : displayOrder) {
      if (levelCount(t, level) == 0) continue;
      const std::string& name = levels[level].name;
      entry.Niveaux.push_back(name);

      int64_t fullCount = 0;
      shares.clear();
      for (std::size_t c = 0; c < classes.size(); ++c) {
        if (classes[c].level != level) continue;
        const ClassAssignment& a = assignments[c];
        const auto teacher = static_cast<int64_t>(t);
        if (!a.Shared) {
          if (a.T1 == teacher) ++fullCount;
        } else {
          if (a.T1 == teacher) shares.push_back(a.P1);
          if (a.T2 == teacher) shares.push_back(a.P2);
        }
      }

      if (fullCount >= 1) {
        const char* classWord = fullCount == 1 ? "classe" : "classes";
        const char* remark =
            levels[level].quinzaine ? " (classe entière + AB en quinzaine)" : " (classe entière)";
        entry.Details.push_back(std::to_string(fullCount) + " " + classWord + " de " + name + remark);
      }
      std::sort(shares.begin(), shares.end());
      for (Poids share : shares) {
        entry.Details.push_back("1 classe de " + name + " (partagée, " + frenchHours(share) + " h)");
      }
    }
    // Teachers sharing a name share one entry: the later one's.
    solution[teachers[t].Name] = std::move(entry);
  }
  solutions.push_back(std::move(solution));
  // One is enough for a caller that only asks whether any exists.
  if (firstAcceptableOnly) halted = true;
}

}  // namespace velmora
