// The French of « Pourquoi ? »: every sentence that names a teacher, with a
// name read with a vowel first and one with a consonant (elision, agreement,
// levels in school order, the non-breaking space before « : ; »), and the
// elision rule itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "causes.hpp"
#include "changes.hpp"
#include "french.hpp"
#include "french_text.hpp"
#include "solver_fixtures.hpp"

namespace velmora {
namespace {

using testing::fr;
using testing::level;
using testing::request;
using testing::teacher;

// Sixteen classes of 3.5 h by default, 56 h in all. Rows that pass 1 instead leave a single class
// per level, so that one level is worth 3.5 h.
StructureMap fourLevels(int64_t classes = 4) {
  return {{"6e", level(3.5, classes)}, {"5e", level(3.5, classes)}, {"4e", level(3.5, classes)},
          {"3e", level(3.5, classes)}};
}

TEST(French, ElisionBeforeAVowelSound) {
  // The first letter alone does not decide. H counts when a vowel follows (Hugo, HÉLÈNE) but not
  // in HTML; Y counts before a consonant (Yves) but not before a vowel (YANNICK) nor on its own.
  // An accented first letter is no sign either: É and Ü are vowels, Ñ and Ç are not. An empty name
  // must give false.
  const std::map<std::string, bool> cases = {
      {"ANDRÉ", true},  {"Émilie", true},  {"ÉLISE", true},    {"îlot", true},   {"Ørsted", true},
      {"ÜNAL", true},   {"Œdipe", true},   {"HÉLÈNE", true},   {"Hugo", true},   {"Yves", true},
      {"PROF 1", false}, {"YANNICK", false}, {"HTML", false},  {"Ñuñez", false}, {"Çelik", false},
      {"1A", false},    {"", false},       {"(sans nom)", false}, {"Y", false},
  };
  for (const auto& [name, vowel] : cases) EXPECT_EQ(startsWithVowelSound(name), vowel) << name;
  EXPECT_EQ(ofName("ANDRÉ"), "d'ANDRÉ");
  EXPECT_EQ(ofName("PROF 1"), "de PROF 1");
}

TEST(French, LevelsInSchoolOrder) {
  // Numbered levels come first, from 6e down to 3e, then the other names in alphabetical order.
  // The 3e given twice comes out once.
  EXPECT_EQ(inSchoolOrder({"3e", "B", "6e", "4e", "A", "5e", "3e"}),
            (std::vector<std::string>{"6e", "5e", "4e", "3e", "A", "B"}));
  EXPECT_EQ(levelList({"4e", "5e"}), "5e, 4e");
}

// One row per sentence kind: the request that gives it for a teacher of the
// given name, and the sentence for ANDRÉ and for PROF 1.
struct Row {
  const char* kind;
  std::function<std::string(const std::string& name)> produce;
  // Neither text is compared as it stands here: the loop at the end of the test passes both
  // through fr() first.
  const char* vowel;
  const char* consonant;
};

// Picks the first cause that begins with the name, since a request may also have causes about the
// whole school, a level or another teacher. The name must therefore not begin another teacher's
// name. With no match, "(none)" makes the comparison fail with something readable.
std::string causeOf(const InputData& input, const std::string& name) {
  for (const std::string& cause : findCauses(input)) {
    // rfind() from position 0 can match only at the very start, so this is a prefix test.
    if (cause.rfind(name, 0) == 0) return cause;
  }
  return "(none)";
}

// The first step's text of the lane of `field` for teacher 0.
std::string changeOf(const std::string& name, const std::string& field) {
  // One teacher with every limit set, so that each field has a lane to find: base 18 h, HSA max 2
  // h, 3 levels, 1 class per level, 5e required, 4e avoided. The first steps follow from these
  // values: base 17, HSA max 3, 4 levels, 2 classes. The changes need not work: 56 h of classes
  // are far beyond this teacher, yet the lanes are still listed.
  const InputData input = request(fourLevels(), {teacher(name, 18, 2, 3, 1, {"5e"}, {"4e"})});
  for (const ChangeLane& lane : changeLanes(input)) {
    if (lane.steps[0].wire.Field == field) return lane.steps[0].wire.Text;
  }
  return "(none)";
}

// Joins the first overtime step and the first base step of the same teacher. The sentence is not
// the two single texts put end to end: the base half becomes "donner à ... un complément de
// service", with the hours kept here in brackets at the end.
std::string pairOf(const std::string& name) {
  const InputData input = request(fourLevels(), {teacher(name, 18, 2)});
  std::map<std::string, const SingleChange*> first;
  // Held in a variable because the map keeps pointers to the steps inside it, which must live
  // until pairText() has read them.
  const std::vector<ChangeLane> lanes = changeLanes(input);
  for (const ChangeLane& lane : lanes) first[lane.steps[0].wire.Field] = &lane.steps[0];
  // The order of the arguments is the order in the sentence: overtime, then base.
  return pairText(*first["hsa_max"], *first["base"]);
}

TEST(French, EverySentenceThatNamesATeacher) {
  // Teacher Z, with base 0 and up to 60 h of overtime, can hold all the classes, so what blocks
  // most of these requests is the named teacher's own limits. In the first row the maximum is 18 -
  // 1 = 17 h, under the base of 18 h.
  const Row rows[] = {
      {"maximum below the base",
       [](const std::string& n) { return causeOf(request(fourLevels(), {teacher(n, 18, -1), teacher("Z", 0, 60)}), n); },
       "ANDRÉ : le maximum (base + HSA max) de 17 h reste sous le service de base de 18 h.",
       "PROF 1 : le maximum (base + HSA max) de 17 h reste sous le service de base de 18 h."},
      {"required level without classes",
       [](const std::string& n) {
         // The 6e is not in the structure at all, and counts as a level without classes.
         return causeOf(request({{"5e", level(3, 2)}}, {teacher(n, 0, 60, 0, 0, {"6e"}), teacher("Z", 0, 60)}), n);
       },
       "ANDRÉ : le niveau 6e est requis, mais ce niveau n'a aucune classe.",
       "PROF 1 : le niveau 6e est requis, mais ce niveau n'a aucune classe."},
      {"required and avoided",
       [](const std::string& n) {
         return causeOf(request(fourLevels(), {teacher(n, 0, 60, 0, 0, {"5e"}, {"5e"}), teacher("Z", 0, 60)}), n);
       },
       "ANDRÉ : le niveau 5e est à la fois requis et évité.", "PROF 1 : le niveau 5e est à la fois requis et évité."},
      {"more required levels than allowed",
       [](const std::string& n) {
         // The required levels are given out of order, to show that the sentence sorts them.
         return causeOf(request(fourLevels(), {teacher(n, 0, 60, 2, 0, {"3e", "6e", "4e"}), teacher("Z", 0, 60)}), n);
       },
       "ANDRÉ : 3 niveaux sont requis (6e, 4e, 3e), mais au plus 2 niveaux sont permis.",
       "PROF 1 : 3 niveaux sont requis (6e, 4e, 3e), mais au plus 2 niveaux sont permis."},
      {"reach: one level open",
       [](const std::string& n) {
         // Three of four levels are avoided, which leaves one class of 3.5 h against a base of 8
         // h. The limit of 4 levels restricts nothing here and is not mentioned.
         return causeOf(request(fourLevels(1), {teacher(n, 8, 2, 4, 0, {}, {"3e", "6e", "4e"}), teacher("Z", 0, 60)}),
                        n);
       },
       "ANDRÉ : au plus 3,5 h sont atteignables avec le seul niveau qui lui est ouvert (5e), pour un service de "
       "base de 8 h.",
       "PROF 1 : au plus 3,5 h sont atteignables avec le seul niveau qui lui est ouvert (5e), pour un service de "
       "base de 8 h."},
      {"reach: every open level, one class per level",
       [](const std::string& n) {
         // Two open levels with one class each give 2 × 3.5 = 7 h, under 8 h. Here the limit per
         // level does bind, so the sentence names it.
         return causeOf(request(fourLevels(), {teacher(n, 8, 2, 4, 1, {}, {"5e", "6e"}), teacher("Z", 0, 60)}), n);
       },
       "ANDRÉ : au plus 7 h sont atteignables avec les niveaux qui lui sont ouverts (4e, 3e) et au plus 1 classe "
       "par niveau, pour un service de base de 8 h.",
       "PROF 1 : au plus 7 h sont atteignables avec les niveaux qui lui sont ouverts (4e, 3e) et au plus 1 classe "
       "par niveau, pour un service de base de 8 h."},
      {"reach: one of the open levels",
       [](const std::string& n) {
         // Three levels are open but one may be taken: 4 × 3.5 = 14 h, under 16 h. The 0 for
         // classes per level means no limit, or nothing would be reachable.
         return causeOf(request(fourLevels(), {teacher(n, 16, 2, 1, 0, {}, {"5e"}), teacher("Z", 0, 60)}), n);
       },
       "ANDRÉ : au plus 14 h sont atteignables avec un seul des niveaux qui lui sont ouverts (6e, 4e, 3e), pour un "
       "service de base de 16 h.",
       "PROF 1 : au plus 14 h sont atteignables avec un seul des niveaux qui lui sont ouverts (6e, 4e, 3e), pour "
       "un service de base de 16 h."},
      {"reach: below 2 h, singular",
       [](const std::string& n) {
         // French uses the singular below 2, hence "est atteignable" for 1,5 h.
         return causeOf(request({{"5e", level(1.5, 1)}}, {teacher(n, 2, 0), teacher("Z", 0, 60)}), n);
       },
       "ANDRÉ : au plus 1,5 h est atteignable avec le seul niveau qui lui est ouvert (5e), pour un service de base "
       "de 2 h.",
       "PROF 1 : au plus 1,5 h est atteignable avec le seul niveau qui lui est ouvert (5e), pour un service de "
       "base de 2 h."},
      {"every level avoided",
       [](const std::string& n) {
         // With nothing reachable the sentence has its own wording, without "au plus 0 h".
         return causeOf(request({{"5e", level(3, 2)}}, {teacher(n, 4, 2, 0, 0, {}, {"5e"}), teacher("Z", 0, 60)}), n);
       },
       "ANDRÉ : aucune heure n'est atteignable, car tous les niveaux qui ont des classes sont évités ; le service "
       "de base est de 4 h.",
       "PROF 1 : aucune heure n'est atteignable, car tous les niveaux qui ont des classes sont évités ; le service "
       "de base est de 4 h."},
      {"no combination gives the load",
       [](const std::string& n) {
         // The hours balance, 9 h of classes for 4 + 5 h, so the totals raise no cause. With
         // classes of 3 h and one that may be split into halves of 1.5 h, loads go 0, 1.5, 3, 4.5,
         // 6: never 4. No overtime makes the base the maximum too, hence "exactement". Z cannot
         // make 5 h either, so causeOf() has to choose by name.
         return causeOf(request({{"5e", level(3, 3)}}, {teacher(n, 4, 0), teacher("Z", 5, 0)}, 1), n);
       },
       "ANDRÉ : aucune combinaison de classes permise par ses limites (niveaux, classes par niveau, niveaux requis "
       "et évités) ne donne une charge d'exactement 4 h, avec au plus 1 classe partagée.",
       "PROF 1 : aucune combinaison de classes permise par ses limites (niveaux, classes par niveau, niveaux requis "
       "et évités) ne donne une charge d'exactement 4 h, avec au plus 1 classe partagée."},
      {"complément de service", [](const std::string& n) { return changeOf(n, "base"); },
       "ANDRÉ : 17 h ici, complément de service de 1 h ailleurs",
       "PROF 1 : 17 h ici, complément de service de 1 h ailleurs"},
      {"teacher left out", [](const std::string& n) { return changeOf(n, "retirer"); },
       "Retirer ANDRÉ de cette répartition", "Retirer PROF 1 de cette répartition"},
      {"more overtime", [](const std::string& n) { return changeOf(n, "hsa_max"); },
       "Porter les HSA max d'ANDRÉ de 2 h à 3 h", "Porter les HSA max de PROF 1 de 2 h à 3 h"},
      {"one more level", [](const std::string& n) { return changeOf(n, "max_niv"); },
       "Permettre 4 niveaux à ANDRÉ (au lieu de 3)", "Permettre 4 niveaux à PROF 1 (au lieu de 3)"},
      {"one more class per level", [](const std::string& n) { return changeOf(n, "max_classes_per_lvl"); },
       "Permettre 2 classes par niveau à ANDRÉ (au lieu de 1)",
       "Permettre 2 classes par niveau à PROF 1 (au lieu de 1)"},
      {"required level dropped", [](const std::string& n) { return changeOf(n, "requis"); },
       "Ne plus exiger le niveau 5e pour ANDRÉ", "Ne plus exiger le niveau 5e pour PROF 1"},
      {"avoided level dropped", [](const std::string& n) { return changeOf(n, "evite"); },
       "Ne plus éviter le niveau 4e pour ANDRÉ", "Ne plus éviter le niveau 4e pour PROF 1"},
      {"pair", pairOf,
       "Deux changements ensemble : porter les HSA max d'ANDRÉ de 2 h à 3 h et donner à ANDRÉ un complément de "
       "service de 1 h ailleurs (17 h ici)",
       "Deux changements ensemble : porter les HSA max de PROF 1 de 2 h à 3 h et donner à PROF 1 un complément de "
       "service de 1 h ailleurs (17 h ici)"},
  };
  for (const Row& row : rows) {
    // Only the expected text goes through fr(); what the program produces must already have its
    // final spacing.
    EXPECT_EQ(row.produce("ANDRÉ"), fr(row.vowel)) << row.kind;
    EXPECT_EQ(row.produce("PROF 1"), fr(row.consonant)) << row.kind;
  }
}

}  // namespace
}  // namespace velmora
