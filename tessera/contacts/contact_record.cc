/*
 * Builds the stored contact, moving the by-value name into its field and storing every other
 * argument as given.
 */
#include "tessera/contacts/contact_record.h"

#include <utility>

namespace tessera {

ContactRecord::ContactRecord(int32_t id, UString name, int contactedTimes, int accountId,
                             bool visible, bool hasPhoneNumber)
    : id(id),
      name(std::move(name)),
      contactedTimes(contactedTimes),
      accountId(accountId),
      visible(visible),
      hasPhone(hasPhoneNumber) {}

}  // namespace tessera
