// Where the phone is, asked of the service from an address or a cell, and
// the upload of the answers that the telecom platform gave.
//
// Each class is a field table (see message_table.h for the columns) and a
// line of TAMARIN_LOCATION_MESSAGES, which declares the classes in its
// order: a class comes after the classes it holds.

#ifndef TAMARIN_MESSAGE_LOCATION_MESSAGES_H_
#define TAMARIN_MESSAGE_LOCATION_MESSAGES_H_

#include "message/message_table.h"
#include "message/route_messages.h"

// The location query, from the IP address, a position or the serving cell,
// each optional; also sent as a query string.
#define TAMARIN_FIELDS_LocationRequestMessage(F)              \
  F(string, ip, non_empty, string)                            \
  F(optional, latitude, if_set, as, NullableDoubleMessage)    \
  F(optional, longitude, if_set, as, NullableDoubleMessage)   \
  F(optional, lac, if_set, as, NullableNumberMessage)         \
  F(optional, cid, if_set, as, NullableNumberMessage)         \
  F(optional, base_id, if_set, as, NullableNumberMessage)

// "country_code" is written also when empty.
#define TAMARIN_FIELDS_LocationResponseMessage(F)  \
  F(inherited, error_code, always, number)         \
  F(string, country_code, always, string)          \
  F(string, region, non_empty, string)             \
  F(string, city, non_empty, string)               \
  F(string, district, non_empty, string)           \
  F(string, address, non_empty, string)            \
  F(optional, loc, if_set, as, LocationMessage)    \
  F(string, area_code, non_empty, string)

// The telecom platform's answers that the answer cache holds back for the
// service.
#define TAMARIN_FIELDS_ChinaTelecomRequestMessage(F) \
  F(list, data, always, each_as, ChinaTelecomInfoMessage)

#define TAMARIN_FIELDS_ChinaTelecomResponseMessage(F) \
  F(inherited, error_code, always, number)

// The classes of this header, each with its base, in declaration order.
#define TAMARIN_LOCATION_MESSAGES(X)                     \
  X(LocationRequestMessage, MessageBase)                 \
  X(LocationResponseMessage, LMResponseMessage)          \
  X(ChinaTelecomRequestMessage, MessageBase)             \
  X(ChinaTelecomResponseMessage, LMResponseMessage)

namespace tamarin {
TAMARIN_LOCATION_MESSAGES(TAMARIN_DEFINE_MESSAGE)
}  // namespace tamarin

#endif  // TAMARIN_MESSAGE_LOCATION_MESSAGES_H_
