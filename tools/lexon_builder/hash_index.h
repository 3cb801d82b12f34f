// Open-addressing map from 64-bit hashes to 32-bit values; the first value
// stored for a hash is kept. Used to find repeated parts of a trie.

#ifndef TOOLS_LEXON_BUILDER_HASH_INDEX_H_
#define TOOLS_LEXON_BUILDER_HASH_INDEX_H_

#include <cstdint>
#include <vector>

namespace lexon_tools {

class HashIndex {
 public:
  HashIndex() { Rehash(1024); }

  HashIndex(const HashIndex&) = delete;
  HashIndex& operator=(const HashIndex&) = delete;

  // Stores value under hash unless the hash is already present; returns
  // whether it stored it.
  bool InsertIfAbsent(uint64_t hash, uint32_t value) {
    if ((count_ + 1) * 2 > keys_.size()) Rehash(keys_.size() * 2);
    hash = Key(hash);
    size_t mask = keys_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      if (keys_[i] == hash) return false;
      if (keys_[i] == 0) {
        keys_[i] = hash;
        values_[i] = value;
        ++count_;
        return true;
      }
    }
  }

  // Returns whether hash is present; sets *value when it is.
  bool Find(uint64_t hash, uint32_t* value) const {
    hash = Key(hash);
    size_t mask = keys_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      if (keys_[i] == hash) {
        *value = values_[i];
        return true;
      }
      if (keys_[i] == 0) return false;
    }
  }

 private:
  // 0 marks an empty slot.
  static uint64_t Key(uint64_t hash) { return hash == 0 ? 1 : hash; }

  void Rehash(size_t capacity) {
    std::vector<uint64_t> old_keys;
    std::vector<uint32_t> old_values;
    old_keys.swap(keys_);
    old_values.swap(values_);
    keys_.assign(capacity, 0);
    values_.assign(capacity, 0);
    size_t mask = capacity - 1;
    for (size_t j = 0; j < old_keys.size(); ++j) {
      if (old_keys[j] == 0) continue;
      size_t i = old_keys[j] & mask;
      while (keys_[i] != 0) i = (i + 1) & mask;
      keys_[i] = old_keys[j];
      values_[i] = old_values[j];
    }
  }

  std::vector<uint64_t> keys_;
  std::vector<uint32_t> values_;
  size_t count_ = 0;
};

}  // namespace lexon_tools

#endif  // TOOLS_LEXON_BUILDER_HASH_INDEX_H_
