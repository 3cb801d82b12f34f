// CaChe: the name and phone texts a city reader read last, by shop id.
//
// Two rings of 300 slots each, first in first out: an insertion takes the
// next slot of its ring and forgets whatever id that slot held. Ids map to
// slots through ordered maps. Find answers "" for an id it does not hold,
// and the readers treat "" as a miss. A ring is made at its first insertion
// (most caller-ID readers detail no shop); when there is no memory for it,
// nothing is cached. One reader's state; no lock.

#ifndef TESSERA_YELLOWPAGE_NAME_PHONE_CACHE_H_
#define TESSERA_YELLOWPAGE_NAME_PHONE_CACHE_H_

#include <array>
#include <cstdint>
#include <map>
#include <memory>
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

  // The texts of a ring and the id each slot holds (0 at first).
  struct Ring {
    std::array<std::string, kSlots> texts;
    std::array<uint64_t, kSlots> ids{};
  };

  int nameNext;
  int phoneNext;
  std::map<uint64_t, int> nameSlots;
  std::map<uint64_t, int> phoneSlots;
  std::unique_ptr<Ring> names;   // null until the first Insert_n
  std::unique_ptr<Ring> phones;  // null until the first Insert_p
};

}  // namespace tessera

#endif  // TESSERA_YELLOWPAGE_NAME_PHONE_CACHE_H_
