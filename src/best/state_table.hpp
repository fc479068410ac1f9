// The count walk's memo: walk states packed as a fixed number of 64-bit words,
// each mapped to one value below 2^63. Almost every step of the walk is a
// look-up that finds a state met before, so the table is one flat array
// probed linearly in a power of two, each slot holding the value (plus one:
// 0 marks an empty slot) then the key, so that a look-up reads one place.
#pragma once

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <vector>

namespace velmora::best {

class StateTable {
 public:
  explicit StateTable(std::size_t words = 0) : words_(words), stride_(words + 1) {}

  std::size_t size() const { return size_; }
  // Bytes the table holds, and the bytes the next insert allocates (the
  // table doubles while the old slots are still held).
  std::size_t bytes() const { return slots_.capacity() * sizeof(uint64_t); }
  std::size_t bytesOfNextInsert() const {
    if ((size_ + 1) * 2 <= capacity()) return 0;
    return (slots_.empty() ? 256 : 2 * capacity()) * stride_ * sizeof(uint64_t);
  }

  // The value stored for `key` (the table's number of words), or nullptr.
  const uint64_t* find(const uint64_t* key) const {
    const uint64_t* slot = slotOf(key);
    if (slot == nullptr) return nullptr;
    value_ = slot[0] - 1;
    return &value_;
  }

  // Forgets every key and keeps the slots: a memo over its memory budget
  // starts again, and what it forgot is counted again when met.
  void clear() {
    std::fill(slots_.begin(), slots_.end(), 0);
    size_ = 0;
  }
  // Forgets every key and gives the slots back.
  void release() {
    slots_ = {};
    mask_ = 0;
    size_ = 0;
  }

  // Stores `value` for `key` if the table holds it; false if not: a memo
  // over its budget may have forgotten the key since it was read.
  bool update(const uint64_t* key, uint64_t value) {
    uint64_t* slot = const_cast<uint64_t*>(slotOf(key));
    if (slot == nullptr) return false;
    slot[0] = value + 1;
    return true;
  }

  // Stores `value` for a key that is not in the table.
  void insert(const uint64_t* key, uint64_t value) {
    if ((size_ + 1) * 2 > capacity()) grow();
    place(key, value + 1);
    ++size_;
  }

 private:
  std::size_t capacity() const { return slots_.size() / stride_; }

  // The slot holding `key` (its value plus one, then the key), or nullptr.
  const uint64_t* slotOf(const uint64_t* key) const {
    if (slots_.empty()) return nullptr;
    for (std::size_t at = hash(key) & mask_;; at = (at + 1) & mask_) {
      const uint64_t* slot = &slots_[at * stride_];
      if (slot[0] == 0) return nullptr;
      bool same = true;
      for (std::size_t i = 0; i < words_; ++i) same &= slot[1 + i] == key[i];
      if (same) return slot;
    }
  }

  std::size_t hash(const uint64_t* key) const {
    uint64_t h = 0x9e3779b97f4a7c15ull;
    for (std::size_t i = 0; i < words_; ++i) {
      h ^= key[i];
      h *= 0xbf58476d1ce4e5b9ull;
      h ^= h >> 31;
    }
    h *= 0x94d049bb133111ebull;
    return static_cast<std::size_t>(h ^ (h >> 29));
  }

  void place(const uint64_t* key, uint64_t stored) {
    std::size_t at = hash(key) & mask_;
    while (slots_[at * stride_] != 0) at = (at + 1) & mask_;
    uint64_t* slot = &slots_[at * stride_];
    slot[0] = stored;
    for (std::size_t i = 0; i < words_; ++i) slot[1 + i] = key[i];
  }

  void grow() {
    std::vector<uint64_t> old;
    old.swap(slots_);
    const std::size_t capacity = old.empty() ? 256 : 2 * old.size() / stride_;
    slots_.assign(capacity * stride_, 0);
    mask_ = capacity - 1;
    for (std::size_t at = 0; at < old.size(); at += stride_) {
      if (old[at] != 0) place(&old[at + 1], old[at]);
    }
  }

  std::size_t words_, stride_;
  std::size_t mask_ = 0;
  std::size_t size_ = 0;
  std::vector<uint64_t> slots_;
  mutable uint64_t value_ = 0;  // what find points to
};

}  // namespace velmora::best
