// A contact as the contact search sees it: id, display name, how often it
// was contacted, its account, and whether it is visible and has a number.

#ifndef TESSERA_CONTACTS_CONTACT_RECORD_H_
#define TESSERA_CONTACTS_CONTACT_RECORD_H_

#include <cstdint>

#include "tessera/numbers/text_conversion.h"

namespace tessera {

class IContactRecord {
 public:
  virtual int32_t getId() const { return 0; }
  virtual const UString& getName() const = 0;
  virtual int getContactedTimes() const { return 0; }
  virtual int getAccountId() const { return 0; }
  virtual bool isVisible() const { return true; }
  virtual bool hasPhoneNumber() const { return true; }
  virtual ~IContactRecord() = default;
};

// The stored contact; the contact index rewrites its fields in place when a
// contact is updated.
class ContactRecord : public IContactRecord {
 public:
  ContactRecord(int32_t id, UString name, int contactedTimes, int accountId, bool visible,
                bool hasPhoneNumber);

  int32_t getId() const override { return id; }
  const UString& getName() const override { return name; }
  int getContactedTimes() const override { return contactedTimes; }
  int getAccountId() const override { return accountId; }
  bool isVisible() const override { return visible; }
  bool hasPhoneNumber() const override { return hasPhone; }

  int32_t id;
  UString name;
  int contactedTimes;
  int accountId;
  bool visible;
  bool hasPhone;  // what hasPhoneNumber answers
};

}  // namespace tessera

#endif  // TESSERA_CONTACTS_CONTACT_RECORD_H_
