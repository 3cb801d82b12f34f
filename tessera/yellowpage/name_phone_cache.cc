#include "tessera/yellowpage/name_phone_cache.h"

namespace tessera {

namespace {

std::string Find(const std::map<uint64_t, int>& slots,
                 const std::array<std::string, CaChe::kSlots>& texts, uint64_t id) {
  auto it = slots.find(id);
  if (it == slots.end() || it->second < 0 || it->second >= CaChe::kSlots) return "";
  return texts[static_cast<size_t>(it->second)];
}

void Insert(int* next, std::map<uint64_t, int>* slots,
            std::array<std::string, CaChe::kSlots>* texts,
            std::array<uint64_t, CaChe::kSlots>* ids, uint64_t id,
            const std::string& text) {
  const int s = *next;
  // The id the slot held loses its map entry, whichever slot that names.
  slots->erase((*ids)[static_cast<size_t>(s)]);
  (*ids)[static_cast<size_t>(s)] = id;
  (*texts)[static_cast<size_t>(s)] = text;
  (*slots)[id] = s;
  *next = (s + 1) % CaChe::kSlots;
}

}  // namespace

CaChe::CaChe() : nameNext(0), phoneNext(0) {
  nameIds.fill(0);
  phoneIds.fill(0);
}

std::string CaChe::Find_n(uint64_t id) const { return Find(nameSlots, names, id); }

std::string CaChe::Find_p(uint64_t id) const { return Find(phoneSlots, phones, id); }

void CaChe::Insert_n(uint64_t id, const std::string& text) {
  Insert(&nameNext, &nameSlots, &names, &nameIds, id, text);
}

void CaChe::Insert_p(uint64_t id, const std::string& text) {
  Insert(&phoneNext, &phoneSlots, &phones, &phoneIds, id, text);
}

}  // namespace tessera
