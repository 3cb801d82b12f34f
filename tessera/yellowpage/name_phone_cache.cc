/*
 * Caches two kinds of text by id, each in a fixed ring of slots found through a map. The Find and
 * Insert helpers take one ring with its map and its next-slot index. Insert overwrites the slot at
 * next, drops the id that slot held from the map, and moves next on modulo kSlots.
 */
#include "tessera/yellowpage/name_phone_cache.h"

#include <new>

namespace tessera {

namespace {

std::string Find(const std::map<uint64_t, int>& slots, const CaChe::Ring* ring, uint64_t id) {
  auto it = slots.find(id);
  // A null ring means nothing was inserted yet, or its allocation failed. The range check guards
  // against a corrupt slot number.
  if (ring == nullptr || it == slots.end() || it->second < 0 || it->second >= CaChe::kSlots) {
    return "";
  }
  return ring->texts[static_cast<size_t>(it->second)];
}

void Insert(int* next, std::map<uint64_t, int>* slots, std::unique_ptr<CaChe::Ring>* ring,
            uint64_t id, const std::string& text) {
  if (*ring == nullptr) {
    // The allocation is nothrow: on failure the text simply goes uncached and a later insertion
    // tries again.
    ring->reset(new (std::nothrow) CaChe::Ring);
    if (*ring == nullptr) return;
  }
  const int s = *next;
  // The id the slot held loses its map entry, whichever slot that names.
  slots->erase((*ring)->ids[static_cast<size_t>(s)]);
  (*ring)->ids[static_cast<size_t>(s)] = id;
  (*ring)->texts[static_cast<size_t>(s)] = text;
  (*slots)[id] = s;
  *next = (s + 1) % CaChe::kSlots;
}

}  // namespace

CaChe::CaChe() : nameNext(0), phoneNext(0) {}

std::string CaChe::Find_n(uint64_t id) const { return Find(nameSlots, names.get(), id); }

std::string CaChe::Find_p(uint64_t id) const { return Find(phoneSlots, phones.get(), id); }

void CaChe::Insert_n(uint64_t id, const std::string& text) {
  Insert(&nameNext, &nameSlots, &names, id, text);
}

void CaChe::Insert_p(uint64_t id, const std::string& text) {
  Insert(&phoneNext, &phoneSlots, &phones, id, text);
}

}  // namespace tessera
