// PhoneNumberFactory: the number cache, the only source of phone numbers.
//
// Create turns a raw number and a roaming flag into a normalised number and
// keeps it for the life of the process: every later request with the same
// raw number under the same reading returns the very same object. The
// reading is the roaming flag, and for a roaming request the network
// operator's area code (Option::getNetwork of the current slot); the two
// never share an entry. A number dialled as an IP-dial or VoIP service
// prefix followed by another number is answered with the inner number,
// which carries the prefix as its service number.
//
// The cache never evicts. Returned pointers stay valid until ClearCache
// (which the system never calls); callers never delete them and never change
// the number.
//
// Threads: Create may be called from any number of threads. The number is
// made outside the lock; when two threads miss the same key at once, both
// receive the number inserted first and the other copy is destroyed.

#ifndef TESSERA_NUMBERS_PHONE_NUMBER_FACTORY_H_
#define TESSERA_NUMBERS_PHONE_NUMBER_FACTORY_H_

#include <cstddef>
#include <string>

#include "tessera/numbers/iphone_number.h"

namespace tessera {

class PhoneNumberFactory {
 public:
  // The cached number for (raw, roaming), made on the first request.
  // Never null.
  static IPhoneNumber* Create(std::string raw, bool roaming);

  // Destroys every cached number and empties the cache. REQUIRES: no
  // number handed out is used afterwards.
  static void ClearCache();

  // Number of cached entries.
  static size_t CacheSize();

  PhoneNumberFactory() = default;
  ~PhoneNumberFactory() { ClearCache(); }
  PhoneNumberFactory(const PhoneNumberFactory&) = delete;
  PhoneNumberFactory& operator=(const PhoneNumberFactory&) = delete;
};

}  // namespace tessera

#endif  // TESSERA_NUMBERS_PHONE_NUMBER_FACTORY_H_
