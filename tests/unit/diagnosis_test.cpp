// The diagnosis of requests without any allocation: the causes each kind of
// broken limit gets, the changes proposed and their order, the answer's JSON,
// and two properties over seeded page-like requests (no cause for a request
// that has an allocation; every proposed change gives one).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "../../bench/instances.hpp"
#include "causes.hpp"
#include "diagnose.hpp"
#include "json_write.hpp"
#include "page_requests.hpp"
#include "solve.hpp"
#include "solver_fixtures.hpp"

namespace velmora {
namespace {

using testing::level;
using testing::request;
using testing::teacher;
using Causes = std::vector<std::string>;

std::string requestText(const InputData& input) {
  std::string out;
  writeCompact(input, out);
  return out;
}

// The request with one change applied as the page applies it: the field of
// the teacher at `change.Teacher`, or the global split bound.
InputData applied(InputData input, const DiagnosisChange& change) {
  if (change.Field == "max_shared") {
    input.MaxShared = change.Number;
    return input;
  }
  TeacherConfig& t = (*input.Teachers)[static_cast<std::size_t>(change.Teacher)];
  if (change.Field == "base") t.Base = change.Number;
  else if (change.Field == "hsa_max") t.HsaMax = change.Number;
  else if (change.Field == "max_niv") t.MaxNiv = change.Number;
  else if (change.Field == "max_classes_per_lvl") t.MaxClassesPerLvl = change.Number;
  else if (change.Field == "requis") t.Requis = change.Levels;
  else if (change.Field == "evite") t.Evite = change.Levels;
  else ADD_FAILURE() << "unknown field " << change.Field;
  return input;
}

// The page's level buttons, three levels of 3.5 h with four classes each.
StructureMap threeLevels() {
  return {{"5e", level(3.5, 4)}, {"4e", level(3.5, 4)}, {"3e", level(3.5, 4)}};
}

TEST(Causes, EachBrokenLimitGetsItsSentence) {
  struct Case {
    const char* what;
    InputData input;
    Causes expected;
  };
  const Case cases[] = {
      {"the page's default: bases above the classes",
       instances::school(4, 4, 18, 0),
       {"Les services de base demandent 72 h, mais les classes n'en offrent que 62 h."}},
      {"maxima below the classes",
       request({{"6e", level(4.5, 2, true)}}, {teacher("A", 0, 3), teacher("B", 0, 2)}),
       {"Les classes demandent 10 h, mais les services maximum (base + HSA max) n'en couvrent que 5 h.",
        "Niveau 6e : une classe entière (5 h) dépasse le maximum (base + HSA max) de chaque enseignant qui "
        "peut la prendre, et aucune classe ne peut être partagée."}},
      {"a teacher held back by levels and classes per level",
       request({{"6e", level(3.5, 4)}, {"5e", level(3.5, 4)}, {"4e", level(3.5, 4)}, {"3e", level(3.5, 4)}},
               {teacher("MARTIN", 18, 2, 2, 2), teacher("DUPONT", 0, 60)}),
       {"MARTIN : au plus 14 h atteignables avec 2 niveaux et 2 classes par niveau, pour 18 h de service."}},
      {"avoided levels in the reach",
       request(threeLevels(), {teacher("MARTIN", 16, 2, 0, 0, {}, {"5e", "4e"}), teacher("DUPONT", 0, 60)}),
       {"MARTIN : au plus 14 h atteignables avec 3 niveaux (niveaux évités : 4e, 5e), pour 16 h de service."}},
      {"a required level without classes",
       request(threeLevels(), {teacher("A", 0, 60, 0, 0, {"6e"})}),
       {"A : le niveau 6e est requis, mais il n'a aucune classe."}},
      {"a level both required and avoided",
       request(threeLevels(), {teacher("A", 0, 60, 0, 0, {"5e"}, {"5e"}), teacher("B", 0, 60)}),
       {"A : le niveau 5e est à la fois requis et évité."}},
      {"more required levels than allowed",
       request(threeLevels(), {teacher("A", 0, 60, 2, 0, {"5e", "4e", "3e"}), teacher("B", 0, 60)}),
       {"A : 3 niveaux requis (3e, 4e, 5e), mais 2 niveaux au plus."}},
      {"a level everybody avoids",
       request(threeLevels(), {teacher("A", 0, 60, 0, 0, {}, {"4e"}), teacher("B", 0, 60, 0, 0, {}, {"4e"})}),
       {"Niveau 4e : tous les enseignants l'évitent, mais il a 4 classes."}},
      {"too few classes per level among those who may take it",
       request(threeLevels(), {teacher("A", 0, 60, 0, 1), teacher("B", 0, 60, 0, 2, {}, {"3e"})}),
       {"Niveau 3e : 4 classes, mais les enseignants qui peuvent le prendre n'en acceptent que 1 en tout "
        "(classes par niveau).",
        "Niveau 4e : 4 classes, mais les enseignants qui peuvent le prendre n'en acceptent que 3 en tout "
        "(classes par niveau).",
        "Niveau 5e : 4 classes, mais les enseignants qui peuvent le prendre n'en acceptent que 3 en tout "
        "(classes par niveau)."}},
      {"negative overtime",
       request(threeLevels(), {teacher("A", 18, -1), teacher("B", 0, 60)}),
       {"A : le maximum (base + HSA max) de 17 h reste sous le service de base de 18 h."}},
      {"heavy classes, too many to split",
       request({{"6e", level(5, 3)}},
               {teacher("A", 0, 4), teacher("B", 0, 4), teacher("C", 0, 4), teacher("D", 0, 4)}, 2),
       {"Niveau 6e : une classe entière (5 h) dépasse le maximum (base + HSA max) de chaque enseignant qui "
        "peut la prendre, et ses 3 classes ne peuvent pas toutes être partagées (2 classes partagées au plus)."}},
      {"whole classes cannot make the load, shares could",
       request({{"5e", level(3, 3)}}, {teacher("A", 4, 1), teacher("B", 4, 1)}),
       {"A : aucune combinaison de classes permise par ses limites (niveaux, classes par niveau, niveaux "
        "requis et évités) ne donne entre 4 h et 5 h, sans classe partagée.",
        "B : aucune combinaison de classes permise par ses limites (niveaux, classes par niveau, niveaux "
        "requis et évités) ne donne entre 4 h et 5 h, sans classe partagée."}},
      {"classes and nobody to take them",
       request(threeLevels(), {}),
       {"Il y a 12 classes à répartir, mais aucun enseignant."}},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(HasSolution(c.input).exists) << c.what;
    EXPECT_EQ(findCauses(c.input), c.expected) << c.what;
  }
}

TEST(Causes, NoneForRequestsThatHaveAnAllocation) {
  const InputData cases[] = {
      instances::school(4, 4, 15, 0),
      request({{"5e", level(3, 3)}}, {teacher("A", 4, 1), teacher("B", 4, 1)}, 1),
      request({}, {teacher("A", 0, 0)}),
      // Negative hours and negative bases: loads may go below zero.
      request({{"6e", level(-1, 2)}, {"5e", level(3, 2)}}, {teacher("A", -2, 6), teacher("B", 2, 2)}, 1),
  };
  for (const InputData& input : cases) {
    ASSERT_TRUE(HasSolution(input).exists) << requestText(input);
    EXPECT_EQ(findCauses(input), Causes{}) << requestText(input);
  }
}

TEST(Diagnose, PageDefaultGetsTheBalanceAndLowerBases) {
  const DiagnoseResponse answer = Diagnose(instances::school(4, 4, 18, 0));
  EXPECT_EQ(answer.Causes,
            Causes{"Les services de base demandent 72 h, mais les classes n'en offrent que 62 h."});
  ASSERT_EQ(answer.Changes.size(), 4u);
  for (std::size_t t = 0; t < 4; ++t) {
    const DiagnosisChange& change = answer.Changes[t];
    EXPECT_EQ(change.Teacher, static_cast<int64_t>(t));
    EXPECT_EQ(change.Field, "base");
    EXPECT_EQ(change.Text, "Baisser le service de base de PROF " + std::to_string(t + 1) + " de 18 h à " +
                               std::to_string(change.Number) + " h");
  }
  EXPECT_TRUE(answer.Complete);
  EXPECT_GT(answer.Tried, 0);
}

TEST(Diagnose, OnlyASplitHelps) {
  const InputData input = request({{"5e", level(3, 3)}}, {teacher("A", 4, 1), teacher("B", 4, 1)});
  const DiagnoseResponse answer = Diagnose(input);
  ASSERT_EQ(answer.Changes.size(), 1u);
  const DiagnosisChange& change = answer.Changes[0];
  EXPECT_EQ(change.Text, "Autoriser 1 classe partagée (au lieu de 0)");
  EXPECT_EQ(change.Teacher, -1);
  EXPECT_EQ(change.Field, "max_shared");
  EXPECT_EQ(change.Number, 1);
  // A and B each take one whole class and one half of the third: A with the
  // first half, or B with it.
  EXPECT_EQ(change.Solutions, 1);
  EXPECT_FALSE(change.More);
}

TEST(Diagnose, SmallestChangeFirstThenMostAllocations) {
  // A must have the 3e and may not: dropping either mark works, one step
  // each; nothing else does (B must hold exactly 6 h of 3 h classes).
  const InputData input =
      request({{"4e", level(3, 2)}, {"3e", level(3, 2)}},
              {teacher("A", 0, 6, 0, 0, {"3e"}, {"3e"}), teacher("B", 6, 0)});
  const DiagnoseResponse answer = Diagnose(input);
  ASSERT_GE(answer.Changes.size(), 2u);
  for (std::size_t i = 1; i < answer.Changes.size(); ++i) {
    EXPECT_GE(answer.Changes[i - 1].Solutions + answer.Changes[i - 1].More,
              answer.Changes[i].Solutions + answer.Changes[i].More);
  }
  bool sawRequis = false, sawEvite = false;
  for (const DiagnosisChange& change : answer.Changes) {
    if (change.Field == "requis") {
      sawRequis = true;
      EXPECT_EQ(change.Text, "Ne plus exiger le niveau 3e pour A");
      EXPECT_EQ(change.Levels, std::vector<std::string>{});
    }
    if (change.Field == "evite") {
      sawEvite = true;
      EXPECT_EQ(change.Text, "Ne plus éviter le niveau 3e pour A");
    }
  }
  EXPECT_TRUE(sawRequis);
  EXPECT_TRUE(sawEvite);
}

TEST(Diagnose, RequestWithAnAllocationGetsNothing) {
  const DiagnoseResponse answer = Diagnose(instances::school(4, 4, 15, 0));
  EXPECT_TRUE(answer.Causes.empty());
  EXPECT_TRUE(answer.Changes.empty());
  EXPECT_EQ(answer.Tried, 0);
  EXPECT_TRUE(answer.Complete);
}

// Negative hours send every search to the literal one: sixteen classes and
// five teachers who can never reach their bases, explored to the end.
// Slow for the search (the loads alone prune the 2^40 ways to share forty
// single-class levels between two teachers) and without a simple cause.
InputData slowRequest() { return testing::slowForBothSearches(); }

TEST(Diagnose, ClientGoneEndsIt) {
  const std::atomic<bool> gone{true};
  const DiagnoseResponse answer = Diagnose(slowRequest(), &gone);
  EXPECT_FALSE(answer.Complete);
  EXPECT_EQ(answer.Tried, 0);
}

TEST(Diagnose, TimeBoundCutsASlowRequestShort) {
  const InputData input = slowRequest();
  DiagnoseOptions quick;
  quick.trying = quick.quickTrying = std::chrono::milliseconds(100);
  quick.counting = std::chrono::milliseconds(50);
  quick.perSearch = std::chrono::milliseconds(30);
  const DiagnoseResponse answer = Diagnose(input, nullptr, quick);
  EXPECT_FALSE(answer.Complete);
}

TEST(Diagnose, AnswerIsWrittenAsCompactJson) {
  DiagnoseResponse answer;
  answer.Causes = {"Les services <de> base"};
  DiagnosisChange base;
  base.Text = "Baisser";
  base.Solutions = 3;
  base.Teacher = 0;
  base.Field = "base";
  base.Number = 15;
  DiagnosisChange requis = base;
  requis.Field = "requis";
  requis.Solutions = 50;
  requis.More = true;
  requis.Levels = std::vector<std::string>{"6e", "É"};
  answer.Changes = {base, requis};
  answer.Tried = 37;
  answer.Complete = false;
  std::string out;
  ASSERT_EQ(writeCompact(answer, out), "");
  EXPECT_EQ(out,
            "{\"causes\":[\"Les services \\u003cde\\u003e base\"],\"changes\":["
            "{\"text\":\"Baisser\",\"solutions\":3,\"more\":false,\"teacher\":0,\"field\":\"base\",\"value\":15},"
            "{\"text\":\"Baisser\",\"solutions\":50,\"more\":true,\"teacher\":0,\"field\":\"requis\","
            "\"value\":[\"6e\",\"É\"]}],\"tried\":37,\"complete\":false}\n");

  ASSERT_EQ(writeCompact(DiagnoseResponse{}, out), "");
  EXPECT_EQ(out, "{\"causes\":[],\"changes\":[],\"tried\":0,\"complete\":true}\n");
}

// Seeded page-like requests: a request with an allocation gets no cause and
// no change; every change proposed for one without gives allocations, as many
// as it says.
TEST(DiagnoseProperty, CausesAreSoundAndChangesWork) {
  constexpr uint64_t kSeed = 7;
  constexpr int kCases = 400;
  testing::PageRequests requests(kSeed);
  int withoutAllocation = 0, withCause = 0, withChange = 0;
  for (int i = 0; i < kCases; ++i) {
    const InputData input = requests.next();
    const std::string where = "seed " + std::to_string(kSeed) + ", case " + std::to_string(i) + ": " +
                              requestText(input);
    const bool exists = !Solve(input).solutions.empty();
    if (exists) {
      ASSERT_EQ(findCauses(input), Causes{}) << where;
      continue;
    }
    ++withoutAllocation;
    const DiagnoseResponse answer = Diagnose(input);
    withCause += answer.Causes.empty() ? 0 : 1;
    withChange += answer.Changes.empty() ? 0 : 1;
    ASSERT_LE(answer.Changes.size(), kMaxChanges) << where;
    for (const DiagnosisChange& change : answer.Changes) {
      const SolveResult result = Solve(applied(input, change));
      ASSERT_FALSE(result.solutions.empty()) << where << "\nchange: " << change.Text;
      EXPECT_EQ(change.Solutions, static_cast<int64_t>(result.solutions.size())) << where;
      EXPECT_EQ(change.More, result.tooMany) << where;
    }
  }
  // The set must hold both kinds, and the diagnosis must mostly have
  // something to say, for the properties to mean much.
  EXPECT_GT(withoutAllocation, kCases / 5);
  EXPECT_GT(withCause, withoutAllocation / 2);
  EXPECT_GT(withChange, withoutAllocation / 2);
}

// The same two properties on small requests with odd values: negative and
// zero hours, negative or huge bases, absent limits, levels without classes.
TEST(DiagnoseProperty, OddRequestsToo) {
  constexpr uint64_t kSeed = 1217;
  constexpr int kCases = 4000;
  testing::OddRequests requests(kSeed);
  int withoutAllocation = 0, withCause = 0;
  for (int i = 0; i < kCases; ++i) {
    const InputData input = requests.next();
    const std::string where = "seed " + std::to_string(kSeed) + ", case " + std::to_string(i) + ": " +
                              requestText(input);
    const Causes causes = findCauses(input);
    if (!Solve(input).solutions.empty()) {
      ASSERT_EQ(causes, Causes{}) << where;
      continue;
    }
    ++withoutAllocation;
    withCause += causes.empty() ? 0 : 1;
    // Diagnosing every one would take long; every fifth shows the changes work.
    if (i % 5 != 0) continue;
    const DiagnoseResponse answer = Diagnose(input);
    for (const DiagnosisChange& change : answer.Changes) {
      ASSERT_FALSE(Solve(applied(input, change)).solutions.empty()) << where << "\nchange: " << change.Text;
    }
  }
  EXPECT_GT(withoutAllocation, kCases / 10);
  EXPECT_GT(withCause, withoutAllocation / 2);
}

}  // namespace
}  // namespace velmora
