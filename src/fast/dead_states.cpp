// The dead-state set: linear probing, table at most half full.
#include "dead_states.hpp"

#include <algorithm>

namespace velmora {

void DeadStates::reset(std::size_t keyWords, std::size_t byteBudget) {
  keyWords_ = std::max<std::size_t>(keyWords, 1);
  byteBudget_ = byteBudget;
  count_ = 0;
  keys_.clear();
  // The size must stay a power of two: probing wraps with size - 1 as a bit mask.
  slots_.assign(1024, 0);
}

uint64_t DeadStates::hash(const uint64_t* key) const {
  uint64_t h = 0x9e3779b97f4a7c15ull;
  for (std::size_t i = 0; i < keyWords_; ++i) {
    h ^= key[i] + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    h *= 0xbf58476d1ce4e5b9ull;
    h ^= h >> 31;
  }
  return h;
}

bool DeadStates::equals(uint32_t entry, const uint64_t* key) const {
  const uint64_t* stored = &keys_[static_cast<std::size_t>(entry) * keyWords_];
  return std::equal(stored, stored + keyWords_, key);
}

// The probe ends because insert keeps at least half the slots empty. Full keys are compared, so
// two states with the same hash are never confused.
bool DeadStates::contains(const uint64_t* key) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash(key) & mask;; i = (i + 1) & mask) {
    const uint32_t slot = slots_[i];
    if (slot == 0) return false;
    if (equals(slot - 1, key)) return true;
  }
}

void DeadStates::insert(const uint64_t* key) {
  // With 1024 slots, 512 keys fit; the next insert sees 2 * 513 > 1024 and must grow first.
  if (2 * (count_ + 1) > slots_.size()) {
    // Doubling both arrays must stay within the budget.
    const std::size_t nextBytes = 2 * slots_.size() * sizeof(uint32_t) +
                                  slots_.size() * keyWords_ * sizeof(uint64_t);
    // For two-word keys, leaving 1024 slots needs 8192 + 16384 = 24576 bytes.
    if (nextBytes > byteBudget_ || slots_.size() >= (std::size_t{1} << 31)) return;
    grow();
  }
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = hash(key) & mask;
  for (; slots_[i] != 0; i = (i + 1) & mask) {
    if (equals(slots_[i] - 1, key)) return;
  }
  keys_.insert(keys_.end(), key, key + keyWords_);
  // The count after the increment is the new entry's index + 1, so 0 stays free to mean empty.
  slots_[i] = static_cast<uint32_t>(++count_);
}

void DeadStates::grow() {
  std::vector<uint32_t> old;
  old.swap(slots_);
  slots_.assign(old.size() * 2, 0);
  // Room for every key the doubled table may hold, so later inserts do not reallocate the arena
  // before the next growth.
  keys_.reserve(slots_.size() / 2 * keyWords_);
  const std::size_t mask = slots_.size() - 1;
  for (uint32_t slot : old) {
    if (slot == 0) continue;
    // Keys stay in place and are distinct, so only slots are rehashed, without comparing.
    std::size_t i = hash(&keys_[static_cast<std::size_t>(slot - 1) * keyWords_]) & mask;
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = slot;
  }
}

}  // namespace velmora
