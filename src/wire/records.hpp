// The records that cross the HTTP boundary: the request (InputData and its
// parts) and the answer (SolveResponse and its parts). InputData is also the
// content of config.json. Hours travel as hours; half-hour weights stay inside
// the solver.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

struct LevelConfig {
  double HeuresCE = 0;   // "heures_ce": weekly hours of one whole class
  int64_t Classes = 0;   // "classes": number of classes of the level
  bool Q = false;        // "quinzaine": adds a fortnightly split-group hour
};

struct TeacherConfig {
  std::string Name;                                // "name"
  int64_t Base = 0;                                // "base": whole hours
  int64_t HsaMax = 0;                              // "hsa_max": whole hours
  int64_t MaxNiv = 0;                              // "max_niv": <= 0 means default
  int64_t MaxClassesPerLvl = 0;                    // "max_classes_per_lvl": <= 0 means default
  std::optional<std::vector<std::string>> Requis;  // "requis": absent is written null
  std::optional<std::vector<std::string>> Evite;   // "evite": absent is written null
};

// std::map<std::string, …> orders its keys by bytes (char_traits<char> compares
// as unsigned char), which is the order the JSON writer needs.
using StructureMap = std::map<std::string, LevelConfig>;

struct InputData {
  std::optional<StructureMap> Structure;               // "structure"
  std::optional<std::vector<TeacherConfig>> Teachers;  // "teachers"
  int64_t MaxNiv = 0;                                  // "max_niv": saved, not used by the search
  int64_t MaxShared = 0;                               // "max_shared"
};

struct SolutionTeacher {
  std::string Name;                  // "name"
  double Heures = 0;                 // "heures": total weekly hours
  std::vector<std::string> Niveaux;  // "niveaux": display order, never null
  std::vector<std::string> Details;  // "details": French lines, never null
};

// One allocation: teacher name -> that teacher's share.
using Solution = std::map<std::string, SolutionTeacher>;

struct SolveResponse {
  std::optional<std::vector<Solution>> Solutions;  // "solutions": null when none
  bool TooMany = false;                            // "too_many"
};

// The answer of /api/diagnose: why a request has no allocation, and single
// changes to it, or pairs of them, that were checked to give at least one.
struct DiagnosisChange {
  std::string Text;       // "text": the change in French
  int64_t Solutions = 0;  // "solutions": allocations of the changed request, 1..50
  bool More = false;      // "more": the changed request has more than 50
  int64_t Teacher = -1;   // "teacher": index in the request's teachers, -1 for a global change
  std::string Field;      // "field": base, hsa_max, max_niv, max_classes_per_lvl, requis, evite, max_shared, retirer
  int64_t Number = 0;     // "value" when the field is a number
  std::optional<std::vector<std::string>> Levels;  // "value" when the field is requis or evite
  bool Remove = false;    // "value" true when the field is retirer: the teacher leaves the request
};

// Two single changes that give allocations together. Each of `Changes` is
// written as a single change without its "solutions" and "more".
struct DiagnosisPair {
  std::string Text;                      // "text"
  int64_t Solutions = 0;                 // "solutions": of the request with both changes
  bool More = false;                     // "more"
  std::vector<DiagnosisChange> Changes;  // "changes": the two
};

struct DiagnoseResponse {
  std::vector<std::string> Causes;       // "causes": each one alone rules every allocation out
  std::vector<DiagnosisChange> Changes;  // "changes": at most 8, smallest first
  std::vector<DiagnosisPair> Pairs;      // "pairs": at most 4, only when no single change works
  int64_t Tried = 0;                     // "tried": candidate changes run through the search
  bool Complete = true;                  // "complete": false when a time bound cut the trying
};

}  // namespace velmora
