/*
 * Turns a request into the lanes of changes that may be tried on it, and turns chosen changes back
 * into a modified copy of that request. LaneBuilder takes class and level limits from the prepared
 * solver state, and hours and level lists from the request itself; it adds the shared-class lane
 * first, then goes teacher by teacher, and prices the steps last through changeCost. The Field
 * string of a step is the key that changeCost and applied branch on: a field unknown to them costs
 * kLimitCost and applies nothing.
 */
#include "changes.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <utility>

#include "form_ranges.hpp"
#include "french.hpp"
#include "model.hpp"

namespace velmora {
namespace {

// Base and overtime hours beyond this are no form's values: no change is
// proposed for them.
constexpr int64_t kMaxFormHours = 1000;
// Changes stay within what the page's form can hold: its fields' ranges and
// its split slider.
constexpr int64_t kFormMaxOvertime = form::kMostOvertime;
constexpr int64_t kFormMaxClassesPerLevel = form::kMostClassesPerLevel;
constexpr int64_t kFormMaxShared = form::kMostShared;
// The most hours a base is lowered by: the form's whole range.
constexpr int64_t kMaxBaseDrop = form::kMostBase;

constexpr int64_t kLimitCost = 1;
constexpr int64_t kOvertimeHourCost = 1;
constexpr int64_t kElsewhereHourCost = 2;

std::string hoursText(int64_t hours) { return std::to_string(hours) + " h"; }

// A change whose pair clause is its own text, lower-cased: "Retirer …"
// becomes "retirer …". Its cost is set once the lane is built.
SingleChange verbChange(std::string text, int64_t teacher, std::string field, int64_t value) {
  SingleChange c;
  // The copy has to come before the text is moved into the wire below. Only the first byte is
  // lowered, so a wording must start with an ASCII letter.
  c.clause = text;
  c.clause[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(c.clause[0])));
  c.wire.Text = std::move(text);
  c.wire.Teacher = teacher;
  c.wire.Field = std::move(field);
  c.wire.Number = value;
  return c;
}

ChangeLane single(SingleChange change) {
  ChangeLane lane;
  lane.steps.push_back(std::move(change));
  return lane;
}

int64_t levelSize(const SolverState& model, LevelId level) {
  return std::count_if(model.classes.begin(), model.classes.end(),
                       [level](const Class& c) { return c.level == level; });
}

bool hasClasses(const SolverState& model, const std::string& level) {
  return std::any_of(model.levels.begin(), model.levels.end(), [&](const Level& l) { return l.name == level; });
}

class LaneBuilder {
 public:
  LaneBuilder(const InputData& input) : input_(input), model_(prepareState(input)) {}

  std::vector<ChangeLane> build() {
    shared();
    // A request without a teacher list gets no teacher lanes. The index also reads
    // model_.teachers, which therefore has to keep the request's order.
    const std::size_t count = input_.Teachers ? input_.Teachers->size() : 0;
    for (std::size_t t = 0; t < count; ++t) teacherLanes(t);
    for (ChangeLane& lane : lanes_) {
      for (SingleChange& step : lane.steps) step.cost = changeCost(input_, step.wire);
    }
    // A member is not moved implicitly on return. The move leaves the builder without its lanes,
    // so build is good for one call.
    return std::move(lanes_);
  }

 private:
  void shared() {
    // A negative bound counts as 0: from -3, the change proposed is 1 shared class instead of 0.
    // There is no lane once the bound reaches the number of classes, since a higher one would
    // allow nothing new.
    const int64_t current = std::max<int64_t>(input_.MaxShared, 0);
    if (current >= static_cast<int64_t>(model_.classes.size()) || current >= kFormMaxShared) return;
    const int64_t value = current + 1;
    lanes_.push_back(single(verbChange("Autoriser " + counted(value, "classe partagée", "classes partagées") +
                                           " (au lieu de " + std::to_string(current) + ")",
                                       -1, "max_shared", value)));
  }

  void teacherLanes(std::size_t t) {
    const TeacherConfig& cfg = (*input_.Teachers)[t];
    const Teacher& teacher = model_.teachers[t];
    const int64_t index = static_cast<int64_t>(t);
    const std::string& name = cfg.Name;
    const bool formHours = std::abs(cfg.Base) <= kMaxFormHours && std::abs(cfg.HsaMax) <= kMaxFormHours;

    // A teacher cannot have more levels than there are: with 4 levels, a limit of 2 gives a change
    // to 3, and a limit of 4 gives none.
    if (teacher.MaxNiv < static_cast<int64_t>(model_.levels.size())) {
      const int64_t value = teacher.MaxNiv + 1;
      lanes_.push_back(single(verbChange("Permettre " + std::to_string(value) + " niveaux à " + name +
                                             " (au lieu de " + std::to_string(teacher.MaxNiv) + ")",
                                         index, "max_niv", value)));
    }
    // The size of the largest level this teacher does not avoid; a limit at or above it holds
    // nothing back. With levels of 5 and 3 classes and the first avoided, it is 3, so a limit of 3
    // gets no lane.
    int64_t mostClasses = 0;
    for (LevelId l = 0; l < model_.levels.size(); ++l) {
      if (!teacher.evites[l]) mostClasses = std::max(mostClasses, levelSize(model_, l));
    }
    if (teacher.MaxClassesPerLvl < mostClasses && teacher.MaxClassesPerLvl < kFormMaxClassesPerLevel) {
      const int64_t value = teacher.MaxClassesPerLvl + 1;
      lanes_.push_back(single(verbChange("Permettre " + std::to_string(value) + " classes par niveau à " + name +
                                             " (au lieu de " + std::to_string(teacher.MaxClassesPerLvl) + ")",
                                         index, "max_classes_per_lvl", value)));
    }
    dropLevels(t, cfg.Requis, "requis", "Ne plus exiger le niveau ");
    dropLevels(t, cfg.Evite, "evite", "Ne plus éviter le niveau ");
    if (formHours && cfg.HsaMax < kFormMaxOvertime) overtime(t);
    if (formHours && cfg.Base > 0) elsewhere(t);
    // Overtime is not tested here, unlike for the two lanes above, because the cost of leaving a
    // teacher out depends on the base alone.
    if (std::abs(cfg.Base) <= kMaxFormHours) {
      SingleChange out = verbChange("Retirer " + name + " de cette répartition", index, "retirer", 0);
      out.wire.Remove = true;
      lanes_.push_back(single(std::move(out)));
    }
  }

  // One lane per level dropped, in school order. Avoiding a level without
  // classes restricts nothing: dropping it is no change.
  void dropLevels(std::size_t t, const std::optional<std::vector<std::string>>& list, const char* field,
                  const std::string& wording) {
    if (!list) return;
    const bool avoided = std::string(field) == "evite";
    // inSchoolOrder sorts a copy and drops duplicates, so a level listed twice gets one lane, and
    // the loop below removes both entries. From 5e, 6e, 5e come two lanes: one leaves 5e, 5e and
    // the other leaves 6e.
    for (const std::string& level : inSchoolOrder(*list)) {
      if (avoided && !hasClasses(model_, level)) continue;
      std::vector<std::string> rest;
      for (const std::string& other : *list) {
        if (other != level) rest.push_back(other);
      }
      SingleChange c = verbChange(wording + level + " pour " + (*input_.Teachers)[t].Name,
                                  static_cast<int64_t>(t), field, 0);
      c.wire.Levels = std::move(rest);
      lanes_.push_back(single(std::move(c)));
    }
  }

  // More overtime only lets more allocations through.
  void overtime(std::size_t t) {
    const TeacherConfig& cfg = (*input_.Teachers)[t];
    ChangeLane lane;
    lane.monotone = true;
    // Steps rise by one hour and so by one in cost, the order in which a monotone lane can be
    // searched by halving. The caller's hour checks guarantee at least one step and keep a very
    // low HsaMax from producing an endless list.
    for (int64_t hsa = cfg.HsaMax + 1; hsa <= kFormMaxOvertime; ++hsa) {
      lane.steps.push_back(verbChange("Porter les HSA max " + ofName(cfg.Name) + " de " + hoursText(cfg.HsaMax) +
                                          " à " + hoursText(hsa),
                                      static_cast<int64_t>(t), "hsa_max", hsa));
    }
    lanes_.push_back(std::move(lane));
  }

  // A lower base also lowers the maximum (base + overtime): not monotone, so
  // every base is its own step, from one hour below the current one.
  void elsewhere(std::size_t t) {
    const TeacherConfig& cfg = (*input_.Teachers)[t];
    ChangeLane lane;
    // Counts down to 0 at the lowest, cheapest step first. From a base of 18, the step at 15 reads
    // 15 h here and 3 h elsewhere, and costs 2 * 3 = 6.
    for (int64_t base = cfg.Base - 1; base >= std::max<int64_t>(0, cfg.Base - kMaxBaseDrop); --base) {
      const std::string away = "complément de service de " + hoursText(cfg.Base - base) + " ailleurs";
      // Built by hand rather than by verbChange: the text opens with the teacher's name, so
      // lowering its first letter would not give a clause.
      SingleChange c;
      c.wire.Text = headed(cfg.Name) + hoursText(base) + " ici, " + away;
      c.clause = "donner à " + cfg.Name + " un " + away + " (" + hoursText(base) + " ici)";
      c.wire.Teacher = static_cast<int64_t>(t);
      c.wire.Field = "base";
      c.wire.Number = base;
      lane.steps.push_back(std::move(c));
    }
    lanes_.push_back(std::move(lane));
  }

  const InputData& input_;
  const SolverState model_;
  std::vector<ChangeLane> lanes_;
};

}  // namespace

// Differences are taken from the values in `input`, which must be the request before any change.
// Raising HsaMax from 2 to 5 costs 3.
int64_t changeCost(const InputData& input, const DiagnosisChange& change) {
  // A negative index marks the shared-class bound and must be caught before the teacher list is
  // read.
  if (change.Teacher < 0) return kLimitCost;
  const TeacherConfig& teacher = (*input.Teachers)[static_cast<std::size_t>(change.Teacher)];
  if (change.Field == "hsa_max") return kOvertimeHourCost * (change.Number - teacher.HsaMax);
  if (change.Field == "base") return kElsewhereHourCost * (teacher.Base - change.Number);
  // The added 1 keeps this above a base lowered to 0: for 18 hours, 2 * 19 = 38 against 36. A
  // negative base counts as 0, which gives 2.
  if (change.Field == "retirer") return kElsewhereHourCost * (std::max<int64_t>(teacher.Base, 0) + 1);
  return kLimitCost;
}

std::vector<ChangeLane> changeLanes(const InputData& input) { return LaneBuilder(input).build(); }

InputData applied(const InputData& input, const std::vector<const SingleChange*>& changes) {
  InputData changed = input;
  // Departures wait until the loop is over: erasing inside it would shift the teachers that later
  // changes point to.
  std::vector<std::size_t> leaving;
  for (const SingleChange* change : changes) {
    const DiagnosisChange& c = change->wire;
    if (c.Field == "max_shared") {
      changed.MaxShared = c.Number;
      // Teacher is -1 for this change, so it must not reach the indexing below.
      continue;
    }
    const std::size_t t = static_cast<std::size_t>(c.Teacher);
    TeacherConfig& teacher = (*changed.Teachers)[t];
    if (c.Field == "base") teacher.Base = c.Number;
    else if (c.Field == "hsa_max") teacher.HsaMax = c.Number;
    else if (c.Field == "max_niv") teacher.MaxNiv = c.Number;
    else if (c.Field == "max_classes_per_lvl") teacher.MaxClassesPerLvl = c.Number;
    else if (c.Field == "requis") teacher.Requis = c.Levels;
    else if (c.Field == "evite") teacher.Evite = c.Levels;
    else if (c.Field == "retirer") leaving.push_back(t);
  }
  // Last index first, so that the others keep theirs.
  std::sort(leaving.rbegin(), leaving.rend());
  // With 1 and 3 leaving, 3 goes first; the other way round, teacher 3 would have moved to index
  // 2. An index listed twice would take out a second teacher, which pairable prevents by refusing
  // such a pair.
  for (std::size_t t : leaving) changed.Teachers->erase(changed.Teachers->begin() + static_cast<std::ptrdiff_t>(t));
  return changed;
}

bool pairable(const SingleChange& a, const SingleChange& b) {
  if (a.wire.Teacher != b.wire.Teacher) return true;
  // Two levels dropped from one list share a field and are refused, because each step carries the
  // whole remaining list. From 6e and 5e, one leaves 5e and the other 6e, so applying both would
  // only keep the last.
  return a.wire.Field != b.wire.Field && a.wire.Field != "retirer" && b.wire.Field != "retirer";
}

std::string pairText(const SingleChange& a, const SingleChange& b) {
  return headed("Deux changements ensemble") + a.clause + " et " + b.clause;
}

}  // namespace velmora
