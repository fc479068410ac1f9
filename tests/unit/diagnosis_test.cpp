// The diagnosis of requests without any allocation: the causes each kind of
// broken limit gets, the changes and pairs proposed and their order, the
// answer's JSON, and two properties over seeded page-like requests (no cause
// for a request that has an allocation; every proposed change or pair gives
// one). The French of each sentence kind is in diagnosis_french_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "../../bench/diagnosis_families.hpp"
#include "../../bench/instances.hpp"
#include "causes.hpp"
#include "changes.hpp"
#include "diagnose.hpp"
#include "french_text.hpp"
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

// The request with changes applied as the page applies them: the field of
// the teacher at `change.Teacher` (an index in the request as sent), or the
// global split bound; a teacher left out goes last, so that the other
// index still points at its teacher.
InputData applied(InputData input, const std::vector<DiagnosisChange>& changes) {
  std::vector<std::size_t> leaving;
  for (const DiagnosisChange& change : changes) {
    if (change.Field == "max_shared") {
      input.MaxShared = change.Number;
      continue;
    }
    const auto index = static_cast<std::size_t>(change.Teacher);
    TeacherConfig& t = (*input.Teachers)[index];
    if (change.Field == "base") t.Base = change.Number;
    else if (change.Field == "hsa_max") t.HsaMax = change.Number;
    else if (change.Field == "max_niv") t.MaxNiv = change.Number;
    else if (change.Field == "max_classes_per_lvl") t.MaxClassesPerLvl = change.Number;
    else if (change.Field == "requis") t.Requis = change.Levels;
    else if (change.Field == "evite") t.Evite = change.Levels;
    else if (change.Field == "retirer" && change.Remove) leaving.push_back(index);
    else ADD_FAILURE() << "unknown field " << change.Field;
  }
  std::sort(leaving.rbegin(), leaving.rend());
  for (std::size_t t : leaving) input.Teachers->erase(input.Teachers->begin() + static_cast<std::ptrdiff_t>(t));
  return input;
}

InputData applied(const InputData& input, const DiagnosisChange& change) {
  return applied(input, std::vector<DiagnosisChange>{change});
}

// Every change and pair of the answer gives allocations, as many as it says.
void expectAllWork(const InputData& input, const DiagnoseResponse& answer, const std::string& where) {
  for (const DiagnosisChange& change : answer.Changes) {
    const SolveResult result = Solve(applied(input, change));
    ASSERT_FALSE(result.solutions.empty()) << where << "\nchange: " << change.Text;
    EXPECT_EQ(change.Solutions, static_cast<int64_t>(result.solutions.size())) << where;
    EXPECT_EQ(change.More, result.tooMany) << where;
  }
  for (const DiagnosisPair& pair : answer.Pairs) {
    const SolveResult result = Solve(applied(input, pair.Changes));
    ASSERT_FALSE(result.solutions.empty()) << where << "\npair: " << pair.Text;
    EXPECT_EQ(pair.Solutions, static_cast<int64_t>(result.solutions.size())) << where;
    EXPECT_EQ(pair.More, result.tooMany) << where;
  }
}

// The page's level buttons, three levels of 3.5 h with four classes each.
StructureMap threeLevels() {
  return {{"5e", level(3.5, 4)}, {"4e", level(3.5, 4)}, {"3e", level(3.5, 4)}};
}

TEST(Causes, EachBrokenLimitGetsItsSentence) {
  struct Case {
    const char* what;
    InputData input;
    std::vector<const char*> expected;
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
       {"MARTIN : au plus 14 h sont atteignables avec au plus 2 des niveaux qui lui sont ouverts (6e, 5e, 4e, "
        "3e) et au plus 2 classes par niveau, pour un service de base de 18 h."}},
      {"the only level open, though the level limit is higher",
       request({{"6e", level(3, 4)}, {"5e", level(3, 1)}, {"4e", level(3, 4)}, {"3e", level(3, 4)}},
               {teacher("MICHEL", 8, 2, 4, 0, {}, {"6e", "4e", "3e"}), teacher("DUPONT", 0, 60)}),
       {"MICHEL : au plus 3 h sont atteignables avec le seul niveau qui lui est ouvert (5e), pour un service "
        "de base de 8 h."}},
      {"avoided levels leave one open",
       request(threeLevels(), {teacher("MARTIN", 16, 2, 0, 0, {}, {"5e", "4e"}), teacher("DUPONT", 0, 60)}),
       {"MARTIN : au plus 14 h sont atteignables avec le seul niveau qui lui est ouvert (3e), pour un service "
        "de base de 16 h."}},
      {"every level with classes avoided",
       request({{"5e", level(3, 2)}}, {teacher("ANDRÉ", 4, 2, 0, 0, {}, {"5e"}), teacher("DUPONT", 0, 60)}),
       {"ANDRÉ : aucune heure n'est atteignable, car tous les niveaux qui ont des classes sont évités ; le "
        "service de base est de 4 h."}},
      {"a required level without classes",
       request(threeLevels(), {teacher("MERCIER", 0, 60, 0, 0, {"6e"})}),
       {"MERCIER : le niveau 6e est requis, mais ce niveau n'a aucune classe."}},
      {"a level both required and avoided",
       request(threeLevels(), {teacher("A", 0, 60, 0, 0, {"5e"}, {"5e"}), teacher("B", 0, 60)}),
       {"A : le niveau 5e est à la fois requis et évité."}},
      {"more required levels than allowed",
       request(threeLevels(), {teacher("A", 0, 60, 2, 0, {"3e", "4e", "5e"}), teacher("B", 0, 60)}),
       {"A : 3 niveaux sont requis (5e, 4e, 3e), mais au plus 2 niveaux sont permis."}},
      {"two required levels, one allowed",
       request(threeLevels(), {teacher("LEFÈVRE", 0, 60, 1, 0, {"5e", "4e"}), teacher("B", 0, 60)}),
       {"LEFÈVRE : 2 niveaux sont requis (5e, 4e), mais au plus 1 niveau est permis."}},
      {"a level everybody avoids",
       request(threeLevels(), {teacher("A", 0, 60, 0, 0, {}, {"4e"}), teacher("B", 0, 60, 0, 0, {}, {"4e"})}),
       {"Niveau 4e : tous les enseignants évitent ce niveau, qui a pourtant 4 classes."}},
      {"too few classes per level among those who may take it",
       request(threeLevels(), {teacher("A", 0, 60, 0, 1), teacher("B", 0, 60, 0, 2, {}, {"3e"})}),
       {"Niveau 3e : ce niveau a 4 classes, mais les enseignants qui peuvent le prendre n'en acceptent qu'une "
        "en tout (classes par niveau).",
        "Niveau 4e : ce niveau a 4 classes, mais les enseignants qui peuvent le prendre n'en acceptent que 3 en "
        "tout (classes par niveau).",
        "Niveau 5e : ce niveau a 4 classes, mais les enseignants qui peuvent le prendre n'en acceptent que 3 en "
        "tout (classes par niveau)."}},
      {"negative overtime",
       request(threeLevels(), {teacher("A", 18, -1), teacher("B", 0, 60)}),
       {"A : le maximum (base + HSA max) de 17 h reste sous le service de base de 18 h."}},
      {"heavy classes, too many to split",
       request({{"6e", level(5, 3)}},
               {teacher("A", 0, 4), teacher("B", 0, 4), teacher("C", 0, 4), teacher("D", 0, 4)}, 2),
       {"Niveau 6e : une classe entière (5 h) dépasse le maximum (base + HSA max) de chaque enseignant qui "
        "peut la prendre, et les 3 classes du niveau ne peuvent pas toutes être partagées (au plus 2 classes "
        "partagées)."}},
      {"heavy classes, and halves too heavy for all but one",
       request({{"6e", level(5, 1)}}, {teacher("A", 0, 4), teacher("B", 0, 2)}, 1),
       {"Niveau 6e : une classe entière (5 h) dépasse le maximum (base + HSA max) de chaque enseignant qui "
        "peut la prendre, et la partager en deux ne suffit pas."}},
      {"whole classes cannot make the load, shares could",
       request({{"5e", level(3, 3)}}, {teacher("A", 4, 1), teacher("B", 4, 1)}),
       {"A : aucune combinaison de classes permise par ses limites (niveaux, classes par niveau, niveaux "
        "requis et évités) ne donne une charge comprise entre 4 h et 5 h, sans classe partagée.",
        "B : aucune combinaison de classes permise par ses limites (niveaux, classes par niveau, niveaux "
        "requis et évités) ne donne une charge comprise entre 4 h et 5 h, sans classe partagée."}},
      {"classes and nobody to take them",
       request(threeLevels(), {}),
       {"Il y a 12 classes à répartir, mais aucun enseignant pour les prendre."}},
  };
  for (const Case& c : cases) {
    Causes expected;
    for (const char* text : c.expected) expected.push_back(testing::fr(text));
    EXPECT_FALSE(HasSolution(c.input).exists) << c.what;
    EXPECT_EQ(findCauses(c.input), expected) << c.what;
    EXPECT_TRUE(hasCause(c.input)) << c.what;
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
    EXPECT_FALSE(hasCause(input)) << requestText(input);
  }
}

// Order of the answer: what the school gives up (see changes.hpp), then the
// most allocations.
void expectOrdered(const InputData& input, const std::vector<DiagnosisChange>& changes) {
  for (std::size_t i = 1; i < changes.size(); ++i) {
    const int64_t before = changeCost(input, changes[i - 1]), after = changeCost(input, changes[i]);
    EXPECT_LE(before, after) << changes[i].Text;
    if (before == after) {
      EXPECT_GE(changes[i - 1].Solutions + changes[i - 1].More, changes[i].Solutions + changes[i].More);
    }
  }
}

// Facts about teachers' loads kept across the changed requests of one
// request give the same verdict as a fresh check, whatever the order: the
// split bound, limits and marks of each change are part of what is kept.
TEST(Causes, KeptLoadFactsAgreeWithAFreshCheck) {
  // Pairs of requests with the same classes: the first has a load cause,
  // the second, one limit further, has none.
  const InputData noSplit = request({{"5e", level(3, 3)}}, {teacher("A", 4, 1), teacher("B", 4, 1)});
  InputData oneSplit = noSplit;
  oneSplit.MaxShared = 1;
  // A needs exactly 6 h: three 2 h classes, not two and the 5 h one.
  const StructureMap twoAndFive = {{"5e", level(2, 3)}, {"4e", level(5, 1)}};
  const InputData twoPerLevel = request(twoAndFive, {teacher("A", 6, 0, 0, 2), teacher("B", 0, 60)});
  const InputData threePerLevel = request(twoAndFive, {teacher("A", 6, 0, 0, 3), teacher("B", 0, 60)});
  for (const auto& [ruledOut, allowed] : {std::pair{noSplit, oneSplit}, std::pair{twoPerLevel, threePerLevel}}) {
    for (const bool allowedFirst : {false, true}) {
      LoadFacts facts;
      EXPECT_EQ(hasCause(allowedFirst ? allowed : ruledOut, &facts), !allowedFirst) << requestText(ruledOut);
      EXPECT_EQ(hasCause(allowedFirst ? ruledOut : allowed, &facts), allowedFirst) << requestText(ruledOut);
    }
  }
  testing::PageRequests requests(31);
  for (int i = 0; i < 100; ++i) {
    const InputData input = requests.next();
    LoadFacts facts;
    for (const ChangeLane& lane : changeLanes(input)) {
      for (const SingleChange& step : lane.steps) {
        const InputData changed = applied(input, {&step});
        ASSERT_EQ(hasCause(changed, &facts), hasCause(changed)) << requestText(changed);
      }
    }
  }
}

TEST(Diagnose, PageDefaultGetsTheBalanceAndAComplementOfService) {
  const InputData input = instances::school(4, 4, 18, 0);
  const DiagnoseResponse answer = Diagnose(input);
  EXPECT_EQ(answer.Causes,
            Causes{testing::fr("Les services de base demandent 72 h, mais les classes n'en offrent que 62 h.")});
  // 5 h is the highest base that works; a teacher left out is not enough
  // (three reach 60 h at most), so only the four compléments.
  ASSERT_EQ(answer.Changes.size(), 4u);
  for (const DiagnosisChange& change : answer.Changes) {
    EXPECT_EQ(change.Field, "base");
    EXPECT_EQ(change.Number, 5);
    EXPECT_EQ(change.Text, testing::fr("PROF " + std::to_string(change.Teacher + 1) +
                                       " : 5 h ici, complément de service de 13 h ailleurs"));
  }
  EXPECT_TRUE(answer.Pairs.empty());
  EXPECT_TRUE(answer.Complete);
  expectAllWork(input, answer, "page default");
}

TEST(Diagnose, TeacherLeftOutRanksAfterAComplementOfTheSameHours) {
  // 36 h of classes for three teachers of 18 h: one must go, or hold 0 h
  // here; 0 h here is the cheaper (36 against 38 on the scale).
  const InputData input = request({{"5e", level(3, 12)}}, {teacher("A", 18, 0), teacher("ÉLISE", 18, 0),
                                                          teacher("C", 18, 0)});
  const DiagnoseResponse answer = Diagnose(input);
  ASSERT_EQ(answer.Changes.size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) {
    const DiagnosisChange& change = answer.Changes[i];
    EXPECT_EQ(change.Field, i < 3 ? "base" : "retirer");
    EXPECT_EQ(change.Remove, i >= 3);
  }
  const auto& out = answer.Changes[4];
  EXPECT_EQ(out.Text, "Retirer " + (*input.Teachers)[static_cast<std::size_t>(out.Teacher)].Name +
                          " de cette répartition");
  expectOrdered(input, answer.Changes);
  expectAllWork(input, answer, "three of 18 h");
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
  // each; so does leaving A out, a larger step.
  const InputData input =
      request({{"4e", level(3, 2)}, {"3e", level(3, 2)}},
              {teacher("A", 0, 6, 0, 0, {"3e"}, {"3e"}), teacher("B", 6, 0)});
  const DiagnoseResponse answer = Diagnose(input);
  ASSERT_GE(answer.Changes.size(), 2u);
  expectOrdered(input, answer.Changes);
  std::vector<std::string> texts;
  for (const DiagnosisChange& change : answer.Changes) texts.push_back(change.Text);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Ne plus exiger le niveau 3e pour A"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Ne plus éviter le niveau 3e pour A"), texts.end());
  expectAllWork(input, answer, "required and avoided");
}

TEST(Diagnose, PairsWhenNoSingleChangeWorks) {
  // A requires a level without classes, and the bases ask 15 h of 12 h:
  // two faults, each single change mends one at most.
  const InputData input =
      request({{"5e", level(3, 4)}}, {teacher("A", 6, 0, 0, 0, {"3e"}), teacher("ÉLISE", 9, 0)});
  const DiagnoseResponse answer = Diagnose(input);
  EXPECT_TRUE(answer.Changes.empty());
  ASSERT_GE(answer.Pairs.size(), 2u);
  ASSERT_LE(answer.Pairs.size(), kMaxPairs);
  std::vector<std::string> texts;
  for (const DiagnosisPair& pair : answer.Pairs) {
    ASSERT_EQ(pair.Changes.size(), 2u);
    texts.push_back(pair.Text);
  }
  // The two cheapest (1 + 2 × 3 on the scale), then dearer ones.
  const std::string dropRequired = "ne plus exiger le niveau 3e pour A";
  EXPECT_NE(std::find(texts.begin(), texts.begin() + 2,
                      testing::fr("Deux changements ensemble : " + dropRequired +
                                  " et donner à A un complément de service de 3 h ailleurs (3 h ici)")),
            texts.begin() + 2);
  EXPECT_NE(std::find(texts.begin(), texts.begin() + 2,
                      testing::fr("Deux changements ensemble : " + dropRequired +
                                  " et donner à ÉLISE un complément de service de 3 h ailleurs (6 h ici)")),
            texts.begin() + 2);
  const DiagnosisChange& second = answer.Pairs[0].Changes[1];
  EXPECT_EQ(second.Field, "base");
  EXPECT_EQ(second.Text, testing::fr(second.Teacher == 0 ? "A : 3 h ici, complément de service de 3 h ailleurs"
                                                         : "ÉLISE : 6 h ici, complément de service de 3 h ailleurs"));
  EXPECT_TRUE(answer.Complete);
  expectAllWork(input, answer, "two faults");
}

TEST(Diagnose, EveryTeacherGetsTheirTurn) {
  // Ten teachers; only the last one's avoided level stands in the way.
  std::vector<TeacherConfig> teachers;
  for (int t = 1; t <= 9; ++t) teachers.push_back(teacher("PROF " + std::to_string(t), 6, 0, 0, 0, {}, {"4e"}));
  teachers.push_back(teacher("LAURENT", 6, 0, 0, 0, {}, {"3e", "4e"}));
  const InputData input = request({{"4e", level(3, 2)}, {"3e", level(3, 18)}}, teachers);
  const DiagnoseResponse answer = Diagnose(input);
  ASSERT_FALSE(answer.Changes.empty());
  EXPECT_EQ(answer.Changes[0].Text, "Ne plus éviter le niveau 4e pour LAURENT");
  EXPECT_TRUE(answer.Complete);
}

TEST(Diagnose, RequestWithAnAllocationGetsNothing) {
  const DiagnoseResponse answer = Diagnose(instances::school(4, 4, 15, 0));
  EXPECT_TRUE(answer.Causes.empty());
  EXPECT_TRUE(answer.Changes.empty());
  EXPECT_TRUE(answer.Pairs.empty());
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
  DiagnosisChange out = base;
  out.Text = "Retirer";
  out.Teacher = 3;
  out.Field = "retirer";
  out.Number = 0;
  out.Remove = true;
  answer.Changes = {base, requis, out};
  DiagnosisPair pair;
  pair.Text = "Deux";
  pair.Solutions = 2;
  pair.Changes = {out, requis};
  answer.Pairs = {pair};
  answer.Tried = 37;
  answer.Complete = false;
  std::string text;
  ASSERT_EQ(writeCompact(answer, text), "");
  EXPECT_EQ(text,
            "{\"causes\":[\"Les services \\u003cde\\u003e base\"],\"changes\":["
            "{\"text\":\"Baisser\",\"solutions\":3,\"more\":false,\"teacher\":0,\"field\":\"base\",\"value\":15},"
            "{\"text\":\"Baisser\",\"solutions\":50,\"more\":true,\"teacher\":0,\"field\":\"requis\","
            "\"value\":[\"6e\",\"É\"]},"
            "{\"text\":\"Retirer\",\"solutions\":3,\"more\":false,\"teacher\":3,\"field\":\"retirer\",\"value\":true}],"
            "\"pairs\":[{\"text\":\"Deux\",\"solutions\":2,\"more\":false,\"changes\":["
            "{\"text\":\"Retirer\",\"teacher\":3,\"field\":\"retirer\",\"value\":true},"
            "{\"text\":\"Baisser\",\"teacher\":0,\"field\":\"requis\",\"value\":[\"6e\",\"É\"]}]}],"
            "\"tried\":37,\"complete\":false}\n");

  ASSERT_EQ(writeCompact(DiagnoseResponse{}, text), "");
  EXPECT_EQ(text, "{\"causes\":[],\"changes\":[],\"pairs\":[],\"tried\":0,\"complete\":true}\n");
}

// Seeded page-like requests: a request with an allocation gets no cause and
// no change; every change or pair proposed for one without gives
// allocations, as many as it says.
TEST(DiagnoseProperty, CausesAreSoundAndChangesWork) {
  constexpr uint64_t kSeed = 7;
  constexpr int kCases = 400;
  testing::PageRequests requests(kSeed);
  int withoutAllocation = 0, withCause = 0, withChange = 0, withPair = 0;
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
    ASSERT_LE(answer.Pairs.size(), kMaxPairs) << where;
    ASSERT_TRUE(answer.Changes.empty() || answer.Pairs.empty()) << where;
    withPair += answer.Pairs.empty() ? 0 : 1;
    expectAllWork(input, answer, where);
    expectOrdered(input, answer.Changes);
  }
  // The set must hold both kinds, and the diagnosis must mostly have
  // something to say, for the properties to mean much.
  EXPECT_GT(withoutAllocation, kCases / 5);
  EXPECT_GT(withCause, withoutAllocation / 2);
  EXPECT_GT(withChange, withoutAllocation / 2);
  EXPECT_GT(withPair, 0);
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
    expectAllWork(input, Diagnose(input), where);
  }
  EXPECT_GT(withoutAllocation, kCases / 10);
  EXPECT_GT(withCause, withoutAllocation / 2);
}

// Small requests without allocation against a plain search over every
// single change and every pair of the same kinds, all their values, without
// the cause check or any shortcut: the answer's first change is the
// cheapest single that works, and a pair comes whenever only pairs work.
TEST(DiagnoseProperty, CheapestSingleAndAPairWheneverOneExists) {
  constexpr uint64_t kSeed = 99;
  constexpr int kCases = 80;
  bench::Families requests(kSeed);
  int withSingle = 0, onlyPairs = 0;
  for (int i = 0; i < kCases;) {
    const InputData input = requests.small();
    if (HasSolution(input).exists) continue;
    ++i;
    const std::string where = "seed " + std::to_string(kSeed) + ", case " + std::to_string(i) + ": " +
                              requestText(input);
    const auto works = [&](const std::vector<const SingleChange*>& changes) {
      return HasSolution(applied(input, changes)).exists;
    };
    const std::vector<ChangeLane> lanes = changeLanes(input);
    int64_t cheapest = -1;
    for (const ChangeLane& lane : lanes) {
      for (const SingleChange& step : lane.steps) {
        if ((cheapest < 0 || step.cost < cheapest) && works({&step})) cheapest = step.cost;
      }
    }
    bool anyPair = false;
    for (std::size_t a = 0; a < lanes.size() && cheapest < 0 && !anyPair; ++a) {
      for (std::size_t b = a + 1; b < lanes.size() && !anyPair; ++b) {
        for (const SingleChange& x : lanes[a].steps) {
          for (const SingleChange& y : lanes[b].steps) anyPair = anyPair || (pairable(x, y) && works({&x, &y}));
        }
      }
    }
    const DiagnoseResponse answer = Diagnose(input);
    ASSERT_TRUE(answer.Complete) << where;
    if (cheapest >= 0) {
      ++withSingle;
      ASSERT_FALSE(answer.Changes.empty()) << where;
      EXPECT_EQ(changeCost(input, answer.Changes[0]), cheapest) << where;
    } else {
      onlyPairs += anyPair ? 1 : 0;
      EXPECT_EQ(answer.Pairs.empty(), !anyPair) << where;
    }
  }
  EXPECT_GT(withSingle, kCases / 5);
  EXPECT_GT(onlyPairs, kCases / 5);
}

}  // namespace
}  // namespace velmora
