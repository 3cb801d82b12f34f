// CaChe: the name and phone texts a city reader read last, by shop id.
//
// Two rings of 300 slots each, first in first out: an insertion takes the
// next slot of its ring and forgets whatever id that slot held. Ids map to
// slots through ordered maps. Find answers "" for an id it does not hold,
// and the readers treat "" as a miss. One reader's state; no lock.

#ifndef TESSERA_YELLOWPAGE_NAME_PHONE_CACHE_H_
#define TESSERA_YELLOWPAGE_NAME_PHONE_CACHE_H_

#include <array>
#include <cstdint>
#include <map>
#include <string>

namespace tessera {

class CaChe {
 public:
  static constexpr int kSlots = 300;

  CaChe();
  CaChe(const CaChe&) = delete;
  CaChe& operator=(const CaChe&) = delete;

  std::string Find_n(uint64_t id) const;
  std::string Find_p(uint64_t id) const;
  void Insert_n(uint64_t id, const std::string& text);
  void Insert_p(uint64_t id, const std::string& text);

  int nameNext;
  int phoneNext;
  std::map<uint64_t, int> nameSlots;
  std::map<uint64_t, int> phoneSlots;
  std::array<std::string, kSlots> names;
  std::array<uint64_t, kSlots> nameIds;
  std::array<std::string, kSlots> phones;
  std::array<uint64_t, kSlots> phoneIds;
};

}  // namespace tessera

#endif  // TESSERA_YELLOWPAGE_NAME_PHONE_CACHE_H_
