// The five ways to rank allocations, and their values for one allocation.
// Lower is better for every one of them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::best {

// In the order in which they break ties after the chosen one.
enum class Criterion { kPreparations, kPartages, kProfsHsa, kHsaMax, kEcartHsa };
constexpr std::size_t kCriteria = 5;

// The name a client gives in `by=`, and back.
std::optional<Criterion> criterionNamed(std::string_view name);
const char* criterionName(Criterion criterion);
// "preparations, partages, profs_hsa, hsa_max, ecart_hsa", for error texts.
std::string knownCriteria();

// One allocation's values, indexed by Criterion. Overtime in half-hours.
//  preparations: levels held, added up over the teachers shown
//  partages:     split classes
//  profs_hsa:    teachers shown whose load is above their base
//  hsa_max:      the largest overtime (load − base) of a teacher shown, 0 with none
//  ecart_hsa:    that largest overtime minus the smallest, 0 with none
using CriteriaValues = std::array<int64_t, kCriteria>;

// The order in which a ranking by `first` compares the values: `first`, then
// the others in table order.
std::array<std::size_t, kCriteria> comparisonOrder(Criterion first);

// Whether `a` ranks before `b` by `order`; equal values give false.
bool ranksBefore(const CriteriaValues& a, const CriteriaValues& b,
                 const std::array<std::size_t, kCriteria>& order);

}  // namespace velmora::best

namespace velmora::best {
// A teacher's overtime in half-hours, load − minimum, clamped to the int64
// range (a minimum from an absurd base must not overflow).
inline int64_t overtimeOf(int64_t load, int64_t minLoad) {
  int64_t out;
  if (__builtin_sub_overflow(load, minLoad, &out)) return minLoad < 0 ? INT64_MAX : INT64_MIN;
  return out;
}
}  // namespace velmora::best
