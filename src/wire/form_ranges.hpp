// What the page's form lets a user type: each field's largest value. The
// server reads any number a request holds; these bounds serve what must stay
// within the form, such as the changes « Pourquoi ? » proposes and the
// benchmark's requests.
#pragma once

#include <cstdint>

namespace velmora::form {

constexpr int64_t kMostLevelHalfHours = 20;  // 10 h a class
constexpr int64_t kMostClassesPerLevel = 10;
constexpr int64_t kMostTeachers = 10;  // the team the page is laid out for
constexpr int64_t kMostBase = 30;
constexpr int64_t kMostOvertime = 10;
constexpr int64_t kMostLevels = 4;
constexpr int64_t kMostShared = 5;  // the split slider's end

}  // namespace velmora::form
