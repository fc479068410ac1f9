// The single changes « Pourquoi ? » tries on a request, as a timetabler
// would make them: what each changes, its French, and how much the school
// gives up for it.
//
// What the school gives up, on one scale:
//  - a teacher's limit relaxed (one more level, one more class per level, a
//    required or avoided level dropped) or one more shared class: 1;
//  - overtime: 1 per hour added;
//  - a lower base, that is a complément de service in another school: 2 per
//    hour, as the hour is lost here and the teacher works in two schools;
//  - a teacher left out of this share: 2 per hour of base, plus 2, so more
//    than any complément of the same teacher and than an hour of overtime.
// A pair costs the sum of its two changes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "records.hpp"

namespace velmora {

struct SingleChange {
  DiagnosisChange wire;  // text, teacher, field and value; solutions and more are filled once counted
  std::string clause;    // the change inside a pair's sentence
  int64_t cost = 1;      // on the scale above
};

// The changes of one kind for one teacher (or for the split bound), in order
// of cost. At most one of them is proposed: the cheapest that works.
struct ChangeLane {
  std::vector<SingleChange> steps;
  // Each step lets through every allocation the cheaper ones let through
  // (more overtime), so trying the last one tells whether any works.
  bool monotone = false;
};

// A change's cost on the scale above, for the request it applies to.
int64_t changeCost(const InputData& input, const DiagnosisChange& change);

// Every lane the request's form allows, within the form's ranges.
std::vector<ChangeLane> changeLanes(const InputData& input);

// The request with the changes applied as the page applies them; teacher
// indices are those of `input`, whatever teacher is left out.
InputData applied(const InputData& input, const std::vector<const SingleChange*>& changes);

// Whether two changes make a pair: not two values of one field, and not a
// teacher left out together with another change of that teacher.
bool pairable(const SingleChange& a, const SingleChange& b);

// "Deux changements ensemble : … et …", the cheaper change first.
std::string pairText(const SingleChange& a, const SingleChange& b);

}  // namespace velmora
