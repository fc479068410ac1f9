/*
 * Translates criteria to and from their names and ranks allocations value by value, with one index
 * shared by name table, enum and values.
 */
#include "criteria.hpp"

namespace velmora::best {

namespace {
// Must keep the enum's order: both lookups cast between position and Criterion.
constexpr std::array<const char*, kCriteria> kNames = {"preparations", "partages", "profs_hsa",
                                                       "hsa_max", "ecart_hsa"};
}

std::optional<Criterion> criterionNamed(std::string_view name) {
  for (std::size_t i = 0; i < kCriteria; ++i) {
    if (name == kNames[i]) return static_cast<Criterion>(i);
  }
  return std::nullopt;
}

const char* criterionName(Criterion criterion) { return kNames[static_cast<std::size_t>(criterion)]; }

std::string knownCriteria() {
  std::string text;
  for (const char* name : kNames) {
    if (!text.empty()) text += ", ";
    text += name;
  }
  return text;
}

std::array<std::size_t, kCriteria> comparisonOrder(Criterion first) {
  std::array<std::size_t, kCriteria> order{};
  order[0] = static_cast<std::size_t>(first);
  std::size_t next = 1;
  for (std::size_t i = 0; i < kCriteria; ++i) {
    // Skipping `first` keeps each index once: kProfsHsa (2) gives 2, 0, 1, 3, 4.
    if (i != order[0]) order[next++] = i;
  }
  return order;
}

bool ranksBefore(const CriteriaValues& a, const CriteriaValues& b,
                 const std::array<std::size_t, kCriteria>& order) {
  for (std::size_t i : order) {
    // The first difference decides; later criteria count only on ties.
    if (a[i] != b[i]) return a[i] < b[i];
  }
  return false;
}

}  // namespace velmora::best
