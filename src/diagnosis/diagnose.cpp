// The diagnosis: causes first, then candidate changes tried one at a time.
// A candidate is first checked against the causes (a changed request that
// still has one cannot work, and costs no search), then run through the
// search's first-acceptable mode; the ones that work are counted with Solve.
#include "diagnose.hpp"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "causes.hpp"
#include "deadline_watch.hpp"
#include "model.hpp"
#include "solve.hpp"

namespace velmora {
namespace {

// Base and overtime hours beyond this are no form's values: no change is
// proposed for them.
constexpr int64_t kMaxFormHours = 1000;
// Bases tried below the current one, and overtime above it, counting only
// those that reach the search.
constexpr int kStepSearches = 8;
// Changes stay within what the page's form can hold: its fields' ranges and
// its split slider.
constexpr int64_t kFormMaxOvertime = 10;
constexpr int64_t kFormMaxClassesPerLevel = 10;
constexpr std::chrono::milliseconds kMinSearchBound{50};
constexpr int64_t kFormMaxShared = 5;
// The most hours a base is lowered by: the form's whole range.
constexpr int64_t kMaxBaseDrop = 30;

struct Candidate {
  InputData request;       // the request with the change applied
  DiagnosisChange change;  // solutions and more filled once counted
  int64_t size = 1;        // hours for base and overtime, 1 for the others
};

enum class Outcome { kWorks, kFails, kUnknown };

class Diagnosis {
 public:
  Diagnosis(const InputData& input, const std::atomic<bool>* stop, const DiagnoseOptions& options)
      : input_(input),
        options_(options),
        watch_(stop, std::max(options.trying, options.quickTrying) + options.counting),
        tryingEnd_(DeadlineWatch::Clock::now() + options.trying) {}

  DiagnoseResponse run() {
    const DeadlineWatch::Clock::time_point start = DeadlineWatch::Clock::now();
    // A cause proves there is no allocation: the request's own search is
    // then needed only when none is found.
    answer_.Causes = findCauses(input_);
    if (answer_.Causes.empty()) {
      const ExistsResult own = HasSolution(input_, watch_.startSearch(options_.trying));
      if (own.exists) return answer_;
      if (own.stopped) answer_.Complete = false;
    }
    // A changed request is about as hard as the request itself: each search
    // gets ten times the request's own time, at least kMinSearchBound, so
    // that one hard candidate leaves time for the others.
    const auto ownTime = DeadlineWatch::Clock::now() - start;
    if (ownTime < options_.quickRequest) tryingEnd_ = start + options_.quickTrying;
    const auto own10 = 10 * ownTime;
    searchBound_ = std::min<DeadlineWatch::Clock::duration>(
        options_.perSearch, std::max<DeadlineWatch::Clock::duration>(kMinSearchBound, own10));

    const SolverState model = prepareState(input_);
    const std::size_t teacherCount = input_.Teachers ? input_.Teachers->size() : 0;
    // One-step changes first, then the overtime and base searches, which take
    // several runs each.
    // Each loop stops as soon as the time for trying is over: building a
    // candidate copies the request, which counts on a large one.
    for (std::size_t t = 0; t < teacherCount && !stopTrying(); ++t) tryLimits(t, model);
    if (!stopTrying()) tryShared(model);
    for (std::size_t t = 0; t < teacherCount && !stopTrying(); ++t) tryOvertime(t);
    for (std::size_t t = 0; t < teacherCount && !stopTrying(); ++t) tryBase(t);

    countWorking();
    std::stable_sort(working_.begin(), working_.end(), [](const Candidate& a, const Candidate& b) {
      if (a.size != b.size) return a.size < b.size;
      return a.change.Solutions + (a.change.More ? 1 : 0) > b.change.Solutions + (b.change.More ? 1 : 0);
    });
    for (std::size_t i = 0; i < working_.size() && i < kMaxChanges; ++i) {
      answer_.Changes.push_back(std::move(working_[i].change));
    }
    return answer_;
  }

 private:
  bool tryingOver() const { return DeadlineWatch::Clock::now() >= tryingEnd_ || watch_.runOver(); }
  // Out of time or out of searches; the answer then says it is incomplete.
  bool stopTrying() {
    if (answer_.Tried < options_.maxSearches && !tryingOver()) return false;
    answer_.Complete = false;
    return true;
  }

  Outcome verify(const InputData& changed) {
    if (answer_.Tried >= options_.maxSearches || tryingOver()) {
      answer_.Complete = false;
      return Outcome::kUnknown;
    }
    if (!findCauses(changed).empty()) return Outcome::kFails;
    ++answer_.Tried;
    const ExistsResult result = HasSolution(changed, watch_.startSearch(searchBound_));
    if (result.exists) return Outcome::kWorks;
    if (result.stopped) {
      answer_.Complete = false;
      return Outcome::kUnknown;
    }
    return Outcome::kFails;
  }

  // A copy of the request whose teacher t is changed by `edit`.
  template <class Edit>
  InputData withTeacher(std::size_t t, Edit edit) const {
    InputData changed = input_;
    edit((*changed.Teachers)[t]);
    return changed;
  }

  void keepIfWorks(InputData changed, DiagnosisChange change, int64_t size) {
    if (verify(changed) == Outcome::kWorks) working_.push_back({std::move(changed), std::move(change), size});
  }

  static DiagnosisChange change(std::string text, int64_t teacher, std::string field, int64_t value) {
    DiagnosisChange c;
    c.Text = std::move(text);
    c.Teacher = teacher;
    c.Field = std::move(field);
    c.Number = value;
    return c;
  }

  // One more level, one more class per level, one required or avoided level
  // dropped.
  void tryLimits(std::size_t t, const SolverState& model) {
    const TeacherConfig& cfg = (*input_.Teachers)[t];
    const Teacher& teacher = model.teachers[t];
    const int64_t index = static_cast<int64_t>(t);
    if (teacher.MaxNiv < static_cast<int64_t>(model.levels.size())) {
      const int64_t value = teacher.MaxNiv + 1;
      keepIfWorks(withTeacher(t, [&](TeacherConfig& c) { c.MaxNiv = value; }),
                  change("Permettre " + std::to_string(value) + " niveaux à " + cfg.Name + " (au lieu de " +
                             std::to_string(teacher.MaxNiv) + ")",
                         index, "max_niv", value),
                  1);
    }
    int64_t mostClasses = 0;
    for (const Class& c : model.classes) {
      if (!teacher.evites[c.level]) mostClasses = std::max(mostClasses, levelSize(model, c.level));
    }
    if (teacher.MaxClassesPerLvl < mostClasses && teacher.MaxClassesPerLvl < kFormMaxClassesPerLevel) {
      const int64_t value = teacher.MaxClassesPerLvl + 1;
      keepIfWorks(withTeacher(t, [&](TeacherConfig& c) { c.MaxClassesPerLvl = value; }),
                  change("Permettre " + std::to_string(value) + " classes par niveau à " + cfg.Name +
                             " (au lieu de " + std::to_string(teacher.MaxClassesPerLvl) + ")",
                         index, "max_classes_per_lvl", value),
                  1);
    }
    dropLevels(t, cfg.Requis, "requis", "Ne plus exiger le niveau ", model, false);
    dropLevels(t, cfg.Evite, "evite", "Ne plus éviter le niveau ", model, true);
  }

  static int64_t levelSize(const SolverState& model, LevelId level) {
    return std::count_if(model.classes.begin(), model.classes.end(),
                         [level](const Class& c) { return c.level == level; });
  }

  void dropLevels(std::size_t t, const std::optional<std::vector<std::string>>& list, const char* field,
                  const std::string& wording, const SolverState& model, bool onlyLevelsWithClasses) {
    if (!list) return;
    std::set<std::string> seen;
    for (const std::string& level : *list) {
      if (!seen.insert(level).second) continue;
      // Avoiding a level without classes restricts nothing.
      if (onlyLevelsWithClasses &&
          std::none_of(model.levels.begin(), model.levels.end(), [&](const Level& l) { return l.name == level; })) {
        continue;
      }
      std::vector<std::string> rest;
      for (const std::string& other : *list) {
        if (other != level) rest.push_back(other);
      }
      const std::string name = (*input_.Teachers)[t].Name;
      InputData changed = withTeacher(t, [&](TeacherConfig& c) {
        if (std::string(field) == "requis") c.Requis = rest;
        else c.Evite = rest;
      });
      DiagnosisChange c = change(wording + level + " pour " + name, static_cast<int64_t>(t), field, 0);
      c.Levels = std::move(rest);
      keepIfWorks(std::move(changed), std::move(c), 1);
    }
  }

  void tryShared(const SolverState& model) {
    const int64_t current = std::max<int64_t>(input_.MaxShared, 0);
    if (current >= static_cast<int64_t>(model.classes.size()) || current >= kFormMaxShared) return;
    InputData changed = input_;
    changed.MaxShared = current + 1;
    const std::string word = current + 1 < 2 ? " classe partagée" : " classes partagées";
    keepIfWorks(std::move(changed),
                change("Autoriser " + std::to_string(current + 1) + word + " (au lieu de " +
                           std::to_string(current) + ")",
                       -1, "max_shared", current + 1),
                1);
  }

  // More overtime only lets more allocations through, so the first raise
  // that works, hour by hour, is the smallest. Beyond the form's range is
  // left out, and large raises also open searches far larger than the
  // request's own.
  void tryOvertime(std::size_t t) {
    const TeacherConfig& cfg = (*input_.Teachers)[t];
    if (std::abs(cfg.Base) > kMaxFormHours || std::abs(cfg.HsaMax) > kMaxFormHours) return;
    const int64_t searchesBefore = answer_.Tried;
    for (int64_t hsa = cfg.HsaMax + 1; hsa <= kFormMaxOvertime; ++hsa) {
      if (answer_.Tried - searchesBefore >= kStepSearches) return;
      InputData changed = withTeacher(t, [hsa](TeacherConfig& c) { c.HsaMax = hsa; });
      const Outcome outcome = verify(changed);
      if (outcome == Outcome::kUnknown && tryingOver()) return;
      if (outcome != Outcome::kWorks) continue;
      working_.push_back({std::move(changed),
                          change("Porter les HSA max de " + cfg.Name + " de " + std::to_string(cfg.HsaMax) +
                                     " h à " + std::to_string(hsa) + " h",
                                 static_cast<int64_t>(t), "hsa_max", hsa),
                          hsa - cfg.HsaMax});
      return;
    }
  }

  // A lower base also lowers the maximum (base + overtime), so the bases are
  // tried one hour at a time, from one below the current one.
  void tryBase(std::size_t t) {
    const TeacherConfig& cfg = (*input_.Teachers)[t];
    if (cfg.Base <= 0 || cfg.Base > kMaxFormHours || std::abs(cfg.HsaMax) > kMaxFormHours) return;
    const int64_t searchesBefore = answer_.Tried;
    for (int64_t base = cfg.Base - 1; base >= std::max<int64_t>(0, cfg.Base - kMaxBaseDrop); --base) {
      if (answer_.Tried - searchesBefore >= kStepSearches) return;
      InputData changed = withTeacher(t, [base](TeacherConfig& c) { c.Base = base; });
      const Outcome outcome = verify(changed);
      if (outcome == Outcome::kUnknown && tryingOver()) return;
      if (outcome != Outcome::kWorks) continue;
      working_.push_back({std::move(changed),
                          change("Baisser le service de base de " + cfg.Name + " de " + std::to_string(cfg.Base) +
                                     " h à " + std::to_string(base) + " h",
                                 static_cast<int64_t>(t), "base", base),
                          cfg.Base - base});
      return;
    }
  }

  // Fills each working change's count; a count cut short by time drops the
  // change rather than show a wrong figure.
  void countWorking() {
    const DeadlineWatch::Clock::time_point end = DeadlineWatch::Clock::now() + options_.counting;
    std::vector<Candidate> counted;
    for (Candidate& candidate : working_) {
      const auto left = end - DeadlineWatch::Clock::now();
      SolveResult result;
      if (left > DeadlineWatch::Clock::duration::zero()) {
        result = Solve(candidate.request,
                       watch_.startSearch(std::min<DeadlineWatch::Clock::duration>(options_.perSearch, left)));
      }
      if (left <= DeadlineWatch::Clock::duration::zero() || result.stopped || result.solutions.empty()) {
        answer_.Complete = false;
        continue;
      }
      candidate.change.Solutions = static_cast<int64_t>(result.solutions.size());
      candidate.change.More = result.tooMany;
      counted.push_back(std::move(candidate));
    }
    working_ = std::move(counted);
  }

  const InputData& input_;
  const DiagnoseOptions& options_;
  DeadlineWatch watch_;
  DeadlineWatch::Clock::time_point tryingEnd_;
  DeadlineWatch::Clock::duration searchBound_;  // of one candidate's search
  std::vector<Candidate> working_;
  DiagnoseResponse answer_;
};

}  // namespace

DiagnoseResponse Diagnose(const InputData& input, const std::atomic<bool>* stop, const DiagnoseOptions& options) {
  return Diagnosis(input, stop, options).run();
}

}  // namespace velmora
