// The cause finder. Every test below is a necessary condition of any
// allocation that the search builds and validate() accepts, checked on the
// prepared model (weights in half-hours, limits with their defaults):
//  - all class weight is placed, so the teachers' loads add up to it;
//  - a teacher's final load is at most MaxPoids when it holds anything (the
//    load test runs at each placement, the last one included), and 0 when not;
//  - a teacher holds at most one piece of a class, at most MaxClassesPerLvl
//    pieces of a level, at most MaxNiv levels, nothing of an avoided level,
//    at most max_shared shares in all, and something of each required level.
// Sums over teachers are taken in 128 bits, so no request value can overflow them.
#include "causes.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "french.hpp"
#include "model.hpp"
#include "solutions.hpp"

namespace velmora {
namespace {

using Wide = __int128;

// Weights above this make sums of a few thousand pieces risk overflow: the
// per-teacher load check stays away from them.
constexpr Poids kModestWeight = Poids{1} << 40;
// Work bounds of the per-teacher load checks (the steps for all teachers
// together, the loads kept for one level): past them they say nothing.
constexpr std::size_t kMaxLoadSums = 100000;
constexpr int64_t kMaxLoadSteps = 4000000;

struct LevelFacts {
  std::string name;
  int64_t count = 0;     // classes of the level
  Poids weight = 0;      // of one class
  Poids smallShare = 0;  // weight / 2 truncated: the first teacher's share of a split
  Poids largeShare = 0;  // the rest
};

Poids clampToPoids(Wide value) {
  if (value > std::numeric_limits<Poids>::max()) return std::numeric_limits<Poids>::max();
  if (value < std::numeric_limits<Poids>::min()) return std::numeric_limits<Poids>::min();
  return static_cast<Poids>(value);
}

std::string hours(Wide weight) { return frenchHours(clampToPoids(weight)) + " h"; }

// "une charge comprise entre 18 h et 20 h", or "une charge d'exactement
// 18 h" without overtime.
std::string loadRange(const Teacher& t) {
  if (t.MinPoids == t.MaxPoids) return "une charge d'exactement " + hours(t.MinPoids);
  return "une charge comprise entre " + hours(t.MinPoids) + " et " + hours(t.MaxPoids);
}

// French agrees with the singular below 2: "1,5 h est", "2 h sont".
const char* isOrAre(Wide weight) { return weight < 4 ? "est" : "sont"; }

class CauseFinder {
 public:
  CauseFinder(const InputData& input, bool firstOnly, LoadFacts* facts)
      : state_(prepareState(input)), firstOnly_(firstOnly), facts_(facts) {
    levels_.resize(state_.levels.size());
    for (LevelId l = 0; l < state_.levels.size(); ++l) levels_[l].name = state_.levels[l].name;
    for (const Class& c : state_.classes) {
      LevelFacts& level = levels_[c.level];
      ++level.count;
      level.weight = c.Poids;
      level.smallShare = c.Poids / 2;
      level.largeShare = c.Poids - level.smallShare;
      totalWeight_ += c.Poids;
      nonNegative_ &= c.Poids >= 0;
      modest_ &= c.Poids <= kModestWeight && c.Poids >= -kModestWeight;
    }
    sharesAllowed_ = std::clamp<int64_t>(state_.maxShared, 0, static_cast<int64_t>(state_.classes.size()));
  }

  std::vector<std::string> run() {
    if (state_.teachers.empty()) {
      if (!state_.classes.empty()) {
        causes_.push_back("Il y a " + counted(static_cast<int64_t>(state_.classes.size()), "classe", "classes") +
                          " à répartir, mais aucun enseignant pour les prendre.");
      }
      return causes_;
    }
    balances();
    for (std::size_t t = 0; t < state_.teachers.size() && !enough(); ++t) teacherCauses(state_.teachers[t]);
    for (LevelId l = 0; l < levels_.size() && !enough(); ++l) levelCauses(l);
    return causes_;
  }

 private:
  bool enough() const { return firstOnly_ && !causes_.empty(); }

  // The loads add up to the class weight: the bases must fit under it and the
  // maxima must cover it. With no negative weight a load is never below 0,
  // so a negative base asks for nothing.
  void balances() {
    Wide demand = 0, room = 0;
    for (const Teacher& t : state_.teachers) {
      demand += nonNegative_ ? std::max<Poids>(t.MinPoids, 0) : t.MinPoids;
      room += std::max<Poids>(t.MaxPoids, 0);
    }
    if (demand > totalWeight_) {
      causes_.push_back("Les services de base demandent " + hours(demand) + ", mais les classes n'en offrent que " +
                        hours(totalWeight_) + ".");
    }
    if (totalWeight_ > room) {
      causes_.push_back("Les classes demandent " + hours(totalWeight_) +
                        ", mais les services maximum (base + HSA max) n'en couvrent que " + hours(room) + ".");
    }
  }

  void teacherCauses(const Teacher& t) {
    const std::size_t before = causes_.size();
    const std::string name = headed(t.Name);
    if (t.MinPoids > 0 && t.MaxPoids < t.MinPoids) {
      causes_.push_back(name + "le maximum (base + HSA max) de " + hours(t.MaxPoids) +
                        " reste sous le service de base de " + hours(t.MinPoids) + ".");
    }
    std::vector<std::string> requiredWithClasses;
    for (const std::string& level : t.Requis) {
      const auto found = std::find_if(levels_.begin(), levels_.end(),
                                      [&](const LevelFacts& f) { return f.name == level; });
      if (found == levels_.end()) {
        causes_.push_back(name + "le niveau " + level + " est requis, mais ce niveau n'a aucune classe.");
      } else {
        requiredWithClasses.push_back(level);
        if (t.Evite.count(level)) causes_.push_back(name + "le niveau " + level + " est à la fois requis et évité.");
      }
    }
    if (static_cast<int64_t>(requiredWithClasses.size()) > t.MaxNiv) {
      causes_.push_back(name + std::to_string(requiredWithClasses.size()) + " niveaux sont requis (" +
                        levelList(requiredWithClasses) + "), mais au plus " +
                        counted(t.MaxNiv, "niveau est permis.", "niveaux sont permis."));
    }
    if (t.MinPoids > 0) reachCause(t);
    // The exact load check explains what the simpler tests did not.
    if (causes_.size() == before && !enough() && modest_ && !loadAllowed(t)) {
      std::string splits = sharesAllowed_ == 0
                               ? "sans classe partagée"
                               : "avec au plus " + counted(sharesAllowed_, "classe partagée", "classes partagées");
      causes_.push_back(name + "aucune combinaison de classes permise par ses limites (niveaux, classes par "
                        "niveau, niveaux requis et évités) ne donne " + loadRange(t) + ", " + splits + ".");
    }
  }

  // The most a teacher can hold: on each level it may take, its piece limit
  // times the heaviest piece, on its MaxNiv best levels. The sentence names
  // the levels open to the teacher and the limits that bind.
  void reachCause(const Teacher& t) {
    std::vector<Wide> best;
    std::vector<std::string> open;
    int64_t mostClasses = 0;
    for (LevelId l = 0; l < levels_.size(); ++l) {
      const LevelFacts& level = levels_[l];
      if (t.evites[l]) continue;
      open.push_back(level.name);
      mostClasses = std::max(mostClasses, level.count);
      const Poids piece = std::max({level.weight, level.smallShare, level.largeShare});
      if (piece > 0) best.push_back(Wide{std::min(t.MaxClassesPerLvl, level.count)} * piece);
    }
    std::sort(best.begin(), best.end(), [](Wide a, Wide b) { return a > b; });
    Wide reach = 0;
    for (std::size_t i = 0; i < best.size() && static_cast<int64_t>(i) < t.MaxNiv; ++i) reach += best[i];
    if (reach >= t.MinPoids) return;
    const std::string service = hours(t.MinPoids);
    if (open.empty()) {
      causes_.push_back(headed(t.Name) + "aucune heure n'est atteignable, car tous les niveaux qui ont des classes "
                        "sont évités" + kNbsp + "; le service de base est de " + service + ".");
      return;
    }
    const int64_t openCount = static_cast<int64_t>(open.size());
    std::string limits;
    if (openCount == 1) limits = "avec le seul niveau qui lui est ouvert";
    else if (t.MaxNiv >= openCount) limits = "avec les niveaux qui lui sont ouverts";
    else if (t.MaxNiv == 1) limits = "avec un seul des niveaux qui lui sont ouverts";
    else limits = "avec au plus " + std::to_string(t.MaxNiv) + " des niveaux qui lui sont ouverts";
    limits += " (" + levelList(open) + ")";
    if (t.MaxClassesPerLvl < mostClasses) {
      limits += " et au plus " + counted(t.MaxClassesPerLvl, "classe", "classes") + " par niveau";
    }
    causes_.push_back(headed(t.Name) + "au plus " + hours(reach) + " " + isOrAre(reach) + " atteignable" +
                      (reach < 4 ? " " : "s ") + limits + ", pour un service de base de " + service + ".");
  }

  // Whether the teacher's own limits allow a load, from the facts already
  // known when given: an exact answer depends only on the teacher's limits,
  // the classes and the split bound.
  bool loadAllowed(const Teacher& t) {
    if (facts_ == nullptr) return ownLimitsAllowLoad(t).value_or(true);
    LoadFacts::Limits limits{t.MinPoids, t.MaxPoids, t.MaxNiv, t.MaxClassesPerLvl, sharesAllowed_, t.evites,
                             t.requisLevels};
    const auto known = facts_->allowed.find(limits);
    if (known != facts_->allowed.end()) return known->second;
    const std::optional<bool> allowed = ownLimitsAllowLoad(t);
    if (allowed) facts_->allowed.emplace(std::move(limits), *allowed);
    return allowed.value_or(true);
  }

  // Whether the teacher's own limits let some set of whole classes and shares
  // give a load that passes both load tests, others aside. Work is bounded:
  // past the bound there is no answer, which claims nothing.
  std::optional<bool> ownLimitsAllowLoad(const Teacher& t) {
    const int64_t maxLevels = std::min<int64_t>(t.MaxNiv, static_cast<int64_t>(levels_.size()));
    const int64_t shares = sharesAllowed_;
    const auto slot = [shares](int64_t levelsUsed, int64_t sharesUsed) {
      return static_cast<std::size_t>(levelsUsed * (shares + 1) + sharesUsed);
    };
    // sums[slot(levels used, shares used)]: the loads reachable so far.
    std::vector<std::vector<Poids>> sums(static_cast<std::size_t>((maxLevels + 1) * (shares + 1)));
    sums[slot(0, 0)].push_back(0);
    for (LevelId l = 0; l < levels_.size(); ++l) {
      if (t.evites[l]) continue;
      const LevelFacts& level = levels_[l];
      const bool required =
          std::find(t.requisLevels.begin(), t.requisLevels.end(), l) != t.requisLevels.end();
      const int64_t pieces = std::min(t.MaxClassesPerLvl, level.count);
      // Choices on this level: (shares taken, weight added), at least one piece.
      std::vector<std::pair<int64_t, Poids>> choices;
      const int64_t levelShares = std::min(shares, pieces);
      if ((pieces + 1) * (levelShares + 1) * (levelShares + 1) > kMaxLoadSteps - loadSteps_) return std::nullopt;
      for (int64_t small = 0; small <= levelShares; ++small) {
        const int64_t largeMax = level.smallShare == level.largeShare ? 0 : levelShares - small;
        for (int64_t large = 0; large <= largeMax; ++large) {
          for (int64_t whole = 0; whole + small + large <= pieces; ++whole) {
            if (whole + small + large == 0) continue;
            choices.emplace_back(small + large,
                                 whole * level.weight + small * level.smallShare + large * level.largeShare);
          }
        }
      }
      loadSteps_ += (pieces + 1) * (levelShares + 1) * (levelShares + 1);
      std::sort(choices.begin(), choices.end());
      choices.erase(std::unique(choices.begin(), choices.end()), choices.end());

      std::vector<std::vector<Poids>> next(sums.size());
      if (!required) next = sums;
      for (int64_t used = 0; used < maxLevels; ++used) {
        for (int64_t taken = 0; taken <= shares; ++taken) {
          const std::vector<Poids>& from = sums[slot(used, taken)];
          if (from.empty()) continue;
          for (const auto& [choiceShares, weight] : choices) {
            if (taken + choiceShares > shares) continue;
            loadSteps_ += static_cast<int64_t>(from.size());
            if (loadSteps_ > kMaxLoadSteps) return std::nullopt;
            std::vector<Poids>& to = next[slot(used + 1, taken + choiceShares)];
            for (Poids load : from) {
              // Loads only grow when no weight is negative: past the maximum is dead.
              if (nonNegative_ && load + weight > t.MaxPoids) continue;
              to.push_back(load + weight);
            }
          }
        }
      }
      std::size_t total = 0;
      for (std::vector<Poids>& loads : next) {
        std::sort(loads.begin(), loads.end());
        loads.erase(std::unique(loads.begin(), loads.end()), loads.end());
        total += loads.size();
      }
      if (total > kMaxLoadSums) return std::nullopt;
      sums = std::move(next);
    }
    for (int64_t used = 0; used <= maxLevels; ++used) {
      for (int64_t taken = 0; taken <= shares; ++taken) {
        for (Poids load : sums[slot(used, taken)]) {
          // Nothing held: a load of 0 and no load test.
          if (used == 0 ? t.MinPoids <= 0 : load >= t.MinPoids && load <= t.MaxPoids) return true;
        }
      }
    }
    return false;
  }

  void levelCauses(LevelId l) {
    const LevelFacts& level = levels_[l];
    int64_t room = 0, takers = 0;
    bool wholeFits = false;
    std::vector<std::size_t> smallTakers, largeTakers;
    for (std::size_t t = 0; t < state_.teachers.size(); ++t) {
      const Teacher& teacher = state_.teachers[t];
      if (teacher.evites[l]) continue;
      ++takers;
      room = std::min<int64_t>(room + std::min(teacher.MaxClassesPerLvl, level.count), level.count);
      wholeFits |= teacher.MaxPoids >= level.weight;
      if (teacher.MaxPoids >= level.smallShare) smallTakers.push_back(t);
      if (teacher.MaxPoids >= level.largeShare) largeTakers.push_back(t);
    }
    const std::string head = headed("Niveau " + level.name);
    if (takers == 0) {
      causes_.push_back(head + "tous les enseignants évitent ce niveau, qui a pourtant " +
                        counted(level.count, "classe", "classes") + ".");
      return;
    }
    if (room < level.count) {
      causes_.push_back(head + "ce niveau a " + counted(level.count, "classe", "classes") +
                        ", mais les enseignants qui peuvent le prendre n'en acceptent " +
                        (room == 1 ? "qu'une" : "que " + std::to_string(room)) + " en tout (classes par niveau).");
      return;
    }
    // A load is never below 0 without negative weights, so a piece heavier
    // than a teacher's maximum never goes to that teacher.
    if (!nonNegative_ || wholeFits) return;
    // Two different teachers, one for each share.
    const bool splitFits = !smallTakers.empty() && !largeTakers.empty() &&
                           !(smallTakers.size() == 1 && largeTakers.size() == 1 && smallTakers[0] == largeTakers[0]);
    const std::string tooHeavy = "une classe entière (" + hours(level.weight) +
                                 ") dépasse le maximum (base + HSA max) de chaque enseignant qui peut la prendre";
    if (sharesAllowed_ == 0) {
      causes_.push_back(head + tooHeavy + ", et aucune classe ne peut être partagée.");
    } else if (!splitFits) {
      causes_.push_back(head + tooHeavy + ", et la partager en deux ne suffit pas.");
    } else if (level.count > sharesAllowed_) {
      causes_.push_back(head + tooHeavy + ", et les " + std::to_string(level.count) +
                        " classes du niveau ne peuvent pas toutes être partagées (au plus " +
                        counted(sharesAllowed_, "classe partagée", "classes partagées") + ").");
    }
  }

  SolverState state_;
  bool firstOnly_;     // stop at the first cause: the caller only asks whether there is one
  LoadFacts* facts_;  // may be null
  std::vector<LevelFacts> levels_;  // by LevelId
  Wide totalWeight_ = 0;
  bool nonNegative_ = true;  // no class weighs less than 0
  bool modest_ = true;       // no class weighs more than kModestWeight either way
  int64_t sharesAllowed_ = 0;
  int64_t loadSteps_ = 0;  // work of the per-teacher load checks so far, all teachers together
  std::vector<std::string> causes_;
};

}  // namespace

std::vector<std::string> findCauses(const InputData& input) { return CauseFinder(input, false, nullptr).run(); }

bool hasCause(const InputData& input, LoadFacts* facts) { return !CauseFinder(input, true, facts).run().empty(); }

}  // namespace velmora
