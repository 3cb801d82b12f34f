// The yellow-page exchanges beyond the number lookup: the lookup that
// carries the details of one call, a contribution of a shop, the sorting of
// shops by distance and the query of one shop's address.
//
// Each class is a field table (see message_table.h for the columns) and a
// line of TAMARIN_SHOP_MESSAGES, which declares the classes in its order:
// a class comes after the classes it holds.

#ifndef TAMARIN_MESSAGE_SHOP_MESSAGES_H_
#define TAMARIN_MESSAGE_SHOP_MESSAGES_H_

#include "message/message_table.h"
#include "message/route_messages.h"

// The lookup of the other party of one call; also sent as a query string.
// Unlike the call log's item it writes "contact" only when true.
#define TAMARIN_FIELDS_YellowpageInfo2RequestMessage(F)     \
  F(string, network_mnc, non_empty, string)                 \
  F(optional, cell, if_set, as, CellInfoMessage)            \
  F(optional, roaming, if_set, as, NullableBooleanMessage)  \
  F(optional, loc, if_set, as, LocationMessage)             \
  F(string, this_phone, non_empty, string)                  \
  F(string, other_phone, always, string)                    \
  F(string, type, always, string)                           \
  F(string, sim_mnc, non_empty, string)                     \
  F(bool, contact, if_true, boolean)                        \
  F(int64, date, always, number)                            \
  F(int64, duration, always, number)                        \
  F(int64, ring_time, non_zero, number)                     \
  F(int64, ending_call, non_zero, number)

#define TAMARIN_FIELDS_YellowpageInfo2ResponseMessage(F) \
  F(inherited, error_code, always, number)

// A shop the user adds, corrects or reports closed.
#define TAMARIN_FIELDS_YellowpageContributeRequestMessage(F)    \
  F(string, db_version, always, string)                         \
  F(string, type, always, string)                               \
  F(string, city, non_empty, string)                            \
  F(string, shop_name, non_empty, string)                       \
  F(string, shop_phone, non_empty, string)                      \
  F(string, shop_address, non_empty, string)                    \
  F(optional, shop_closed, if_set, as, NullableBooleanMessage)  \
  F(string, shopid, non_empty, string)                          \
  F(string, parent_shopid, non_empty, string)                   \
  F(string, user_phone, non_empty, string)

#define TAMARIN_FIELDS_YellowpageContributeResponseMessage(F) \
  F(inherited, error_code, always, number)

#define TAMARIN_FIELDS_YellowpageSortRequestMessage(F) \
  F(strings, shopid_list, always, each_string)         \
  F(optional, loc, if_set, as, LocationMessage)

// One shop of a sorted list, with its position and distance.
#define TAMARIN_FIELDS_ShopInfoMessage(F)                   \
  F(string, shopid, always, string)                         \
  F(string, googlemap_url, non_empty, string)               \
  F(optional, shop_loc, if_set, as, LocationMessage)        \
  F(optional, distance, if_set, as, NullableNumberMessage)

#define TAMARIN_FIELDS_YellowpageSortResponseMessage(F) \
  F(inherited, error_code, always, number)              \
  F(list, shop_info_list, always, each_as, ShopInfoMessage)

// The shop's address from where the user stands; also a query string.
#define TAMARIN_FIELDS_YellowpageShopInfoRequestMessage(F)   \
  F(string, shopid, always, string)                          \
  F(optional, latitude, if_set, as, NullableDoubleMessage)   \
  F(optional, longitude, if_set, as, NullableDoubleMessage)

#define TAMARIN_FIELDS_AddressInfoMessage(F) \
  F(string, address, non_empty, string)      \
  F(optional, distance, if_set, as, NullableNumberMessage)

#define TAMARIN_FIELDS_YellowpageShopInfoResponseMessage(F)    \
  F(inherited, error_code, always, number)                     \
  F(optional, address_info, if_set, as, AddressInfoMessage)    \
  F(string, googlemap_url, non_empty, string)                  \
  F(optional, shop_loc, if_set, as, LocationMessage)

// The classes of this header, each with its base, in declaration order.
#define TAMARIN_SHOP_MESSAGES(X)                                \
  X(YellowpageInfo2RequestMessage, MessageBase)                 \
  X(YellowpageInfo2ResponseMessage, LMResponseMessage)          \
  X(YellowpageContributeRequestMessage, MessageBase)            \
  X(YellowpageContributeResponseMessage, LMResponseMessage)     \
  X(YellowpageSortRequestMessage, MessageBase)                  \
  X(ShopInfoMessage, MessageBase)                               \
  X(YellowpageSortResponseMessage, LMResponseMessage)           \
  X(YellowpageShopInfoRequestMessage, MessageBase)              \
  X(AddressInfoMessage, MessageBase)                            \
  X(YellowpageShopInfoResponseMessage, LMResponseMessage)

namespace tamarin {
TAMARIN_SHOP_MESSAGES(TAMARIN_DEFINE_MESSAGE)
}  // namespace tamarin

#endif  // TAMARIN_MESSAGE_SHOP_MESSAGES_H_
