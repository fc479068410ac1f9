// A set of search states known to have no acceptable completion, each state a
// fixed-length key of 64-bit words. Open addressing over one flat arena of
// keys: no allocation per lookup, and growth stops at a byte budget, after
// which states are no longer remembered (the search stays exact, only slower).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmora {

class DeadStates {
 public:
  void reset(std::size_t keyWords, std::size_t byteBudget);

  bool contains(const uint64_t* key) const;
  // Remembers `key`; does nothing once the budget is reached.
  void insert(const uint64_t* key);

  std::size_t size() const { return count_; }
  std::size_t bytes() const {
    return keys_.capacity() * sizeof(uint64_t) + slots_.capacity() * sizeof(uint32_t);
  }

 private:
  uint64_t hash(const uint64_t* key) const;
  bool equals(uint32_t entry, const uint64_t* key) const;
  void grow();

  std::size_t keyWords_ = 0;
  std::size_t byteBudget_ = 0;
  std::size_t count_ = 0;
  std::vector<uint64_t> keys_;   // entry e occupies words [e * keyWords_, (e + 1) * keyWords_)
  std::vector<uint32_t> slots_;  // entry index + 1, or 0 for an empty slot; size a power of two
};

}  // namespace velmora
