// The messages of the client's routes: activation ("/auth/activate"), the
// caller-information lookup ("/yellowpage/info"), the telecom platform's
// token and number query, the telecom answer that the answer cache stores,
// and the optional-scalar wrappers every group uses.
//
// Each class is a field table (see message_table.h for the columns) and a
// line of TAMARIN_ROUTE_MESSAGES, which declares the classes in its order:
// a class comes after the classes it holds.

#ifndef TAMARIN_MESSAGE_ROUTE_MESSAGES_H_
#define TAMARIN_MESSAGE_ROUTE_MESSAGES_H_

#include "message/message_table.h"

// Optional scalars: a field of kind optional Nullable...Message is an
// optional bool, int64 or double. Each is written as its bare value in
// place of an object and reads only a bare value.
#define TAMARIN_FIELDS_NullableBooleanMessage(F) F(bool, value, as_root, boolean)
#define TAMARIN_FIELDS_NullableNumberMessage(F) F(int64, value, as_root, number)
#define TAMARIN_FIELDS_NullableDoubleMessage(F) F(double, value, as_root, real)

// The survey part of a caller-information entry.
#define TAMARIN_FIELDS_SurveyMessage(F)       \
  F(string, system_tag, non_empty, string)    \
  F(string, system_name, non_empty, string)

// What the service knows of one number.
#define TAMARIN_FIELDS_CallerInfoMessage(F)       \
  F(string, phone, always, string)                \
  F(string, area_code, non_empty, string)         \
  F(string, verify_type, non_empty, string)       \
  F(string, classify_type, non_empty, string)     \
  F(string, shop_name, non_empty, string)         \
  F(int64, mark_count, non_zero, number)          \
  F(optional, survey, if_set, as, SurveyMessage)

// The identifiers of the serving mobile cell, each optional.
#define TAMARIN_FIELDS_CellInfoMessage(F)                 \
  F(optional, lac, if_set, as, NullableNumberMessage)     \
  F(optional, cid, if_set, as, NullableNumberMessage)     \
  F(optional, base_id, if_set, as, NullableNumberMessage)

// A position in degrees. A whole number passes the real test, since the
// writer writes a whole coordinate without a fraction and a stored location
// must read back.
#define TAMARIN_FIELDS_LocationMessage(F) \
  F(double, latitude, always, real)       \
  F(double, longitude, always, real)

// The JSON body of "/auth/activate".
#define TAMARIN_FIELDS_ActivateRequestMessage(F)   \
  F(string, app_name, always, string)              \
  F(string, app_version, always, string)           \
  F(string, activate_type, always, string)         \
  F(string, os_name, non_empty, string)            \
  F(string, os_version, non_empty, string)         \
  F(string, device_info, non_empty, string)        \
  F(string, channel_code, non_empty, string)       \
  F(string, imei, non_empty, string)               \
  F(string, uuid, non_empty, string)               \
  F(string, simid, non_empty, string)              \
  F(string, locale, non_empty, string)             \
  F(string, mnc, non_empty, string)                \
  F(string, manufacturer, non_empty, string)       \
  F(string, api_level, non_empty, string)          \
  F(string, host_app_name, non_empty, string)      \
  F(string, host_app_version, non_empty, string)   \
  F(string, resolution, non_empty, string)         \
  F(string, dpi, non_empty, string)                \
  F(string, physical_size, non_empty, string)      \
  F(string, recommend_channel, non_empty, string)  \
  F(string, identifier, non_empty, string)

// The answer of "/auth/activate": the service code alone.
#define TAMARIN_FIELDS_ActivateResponseMessage(F) \
  F(inherited, error_code, always, number)

// The lookup of "/yellowpage/info": a query string for GET, JSON for POST.
#define TAMARIN_FIELDS_YellowpageInfoRequestMessage(F)      \
  F(bool, survey, always, boolean)                          \
  F(optional, guess, if_set, as, NullableBooleanMessage)    \
  F(strings, phone, always, each_string)                    \
  F(string, network_mnc, non_empty, string)                 \
  F(optional, cell, if_set, as, CellInfoMessage)            \
  F(optional, roaming, if_set, as, NullableBooleanMessage)  \
  F(optional, loc, if_set, as, LocationMessage)

// The answer of "/yellowpage/info".
#define TAMARIN_FIELDS_YellowpageInfoResponseMessage(F) \
  F(inherited, error_code, always, number)              \
  F(list, res, always, each_as, CallerInfoMessage)

// The telecom platform's client-credentials request for an access token.
#define TAMARIN_FIELDS_TeleComAuthRequestMessage(F) \
  F(string, app_id, always, string)                 \
  F(string, app_secret, always, string)             \
  F(string, grant_type, always, string)

// The token answer; res_code is text ("0" is success).
#define TAMARIN_FIELDS_TeleComAuthResponseMessage(F) \
  F(string, access_token, always, string)            \
  F(int64, expires_in, always, number)               \
  F(string, res_code, non_empty, string)             \
  F(string, res_message, non_empty, string)

// The telecom number query, sent as a query string.
#define TAMARIN_FIELDS_TeleComQueryRequestMessage(F) \
  F(string, app_id, always, string)                  \
  F(string, access_token, always, string)            \
  F(string, reqXml, always, string)

// One business that the telecom platform found.
#define TAMARIN_FIELDS_ChinaTelecomMetaMessage(F) \
  F(string, name, always, string)                 \
  F(strings, phones, always, each_string)         \
  F(string, address, non_empty, string)           \
  F(optional, loc, if_set, as, LocationMessage)

// The businesses found for one query; the telecom answer cache stores it.
#define TAMARIN_FIELDS_ChinaTelecomInfoMessage(F) \
  F(string, keyword, always, string)              \
  F(string, query_region, always, string)         \
  F(list, metas, always, each_as, ChinaTelecomMetaMessage)

// The answer of the number query, read from the platform's XML. error is 0
// for an answer with results, the platform's code (or -1) for an error
// answer.
#define TAMARIN_FIELDS_TeleComQueryResponseMessage(F) \
  F(int64, error, non_zero, number)                   \
  F(optional, data, if_set, as, ChinaTelecomInfoMessage)

// The classes of this header, each with its base, in declaration order.
#define TAMARIN_ROUTE_MESSAGES(X)                         \
  X(NullableBooleanMessage, MessageBase)                  \
  X(NullableNumberMessage, MessageBase)                   \
  X(NullableDoubleMessage, MessageBase)                   \
  X(SurveyMessage, MessageBase)                           \
  X(CallerInfoMessage, MessageBase)                       \
  X(CellInfoMessage, MessageBase)                         \
  X(LocationMessage, MessageBase)                         \
  X(ActivateRequestMessage, MessageBase)                  \
  X(ActivateResponseMessage, LMResponseMessage)           \
  X(YellowpageInfoRequestMessage, MessageBase)            \
  X(YellowpageInfoResponseMessage, LMResponseMessage)     \
  X(TeleComAuthRequestMessage, MessageBase)               \
  X(TeleComAuthResponseMessage, MessageBase)              \
  X(TeleComQueryRequestMessage, MessageBase)              \
  X(ChinaTelecomMetaMessage, MessageBase)                 \
  X(ChinaTelecomInfoMessage, MessageBase)                 \
  X(TeleComQueryResponseMessage, MessageBase)

namespace tamarin {
TAMARIN_ROUTE_MESSAGES(TAMARIN_DEFINE_MESSAGE)
}  // namespace tamarin

#endif  // TAMARIN_MESSAGE_ROUTE_MESSAGES_H_
