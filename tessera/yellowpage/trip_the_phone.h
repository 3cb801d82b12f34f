// Domestic rewriting of a stored shop number ("+86...") in place: some
// numbers lose their "+86", numbers that go on with a known area code get
// the trunk prefix "0" in its place, every other number stays as it was.
// The tests count the number up to its first "," (the rest is carried over
// unchanged). No failure; any thread may call it.

#ifndef TESSERA_YELLOWPAGE_TRIP_THE_PHONE_H_
#define TESSERA_YELLOWPAGE_TRIP_THE_PHONE_H_

#include <string>

namespace tessera {

// REQUIRES: nothing; number may be any text.
void TripThePhone(std::string& number);

}  // namespace tessera

#endif  // TESSERA_YELLOWPAGE_TRIP_THE_PHONE_H_
