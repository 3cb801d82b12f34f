// The version check of the application and the list of the city data
// packages that can be downloaded.
//
// Each class is a field table (see message_table.h for the columns) and a
// line of TAMARIN_PACKAGE_MESSAGES, which declares the classes in its order:
// a class comes after the classes it holds.

#ifndef TAMARIN_MESSAGE_PACKAGE_MESSAGES_H_
#define TAMARIN_MESSAGE_PACKAGE_MESSAGES_H_

#include "message/message_table.h"

#define TAMARIN_FIELDS_VersionRequestMessage(F) \
  F(string, app_id, always, string)             \
  F(string, app_version, always, string)        \
  F(string, addon_id, non_empty, string)        \
  F(string, addon_version, non_empty, string)

// The newest version and where to get it. Every key is written only when
// its field is set, the service code included, and the reader passes over
// "error_code": the answer of the version check carries no code to act on.
#define TAMARIN_FIELDS_VersionResponseMessage(F)  \
  F(inherited, error_code, non_zero, never)       \
  F(string, url, non_empty, string)               \
  F(string, description_en_us, non_empty, string) \
  F(string, description_zh_cn, non_empty, string) \
  F(string, description_zh_tw, non_empty, string) \
  F(int64, version, non_zero, number)

#define TAMARIN_FIELDS_PackageInfoRequestMessage(F) \
  F(string, platform, always, string)               \
  F(string, app_name, always, string)               \
  F(string, app_version, always, string)            \
  F(string, locale, always, string)

// One city's data: the main package and its update, each with a version,
// a URL and a size.
#define TAMARIN_FIELDS_PackageInfoMessage(F) \
  F(string, city_id, always, string)         \
  F(string, city_name, always, string)       \
  F(string, main_version, always, string)    \
  F(string, main_url, always, string)        \
  F(string, update_version, always, string)  \
  F(string, update_url, always, string)      \
  F(int64, main_size, always, number)        \
  F(int64, update_size, always, number)

// The package list is the whole document, a bare array. The inherited
// service code has no row: it is neither written nor read.
#define TAMARIN_FIELDS_PackageInfoResponseMessage(F) \
  F(list, NONAME, as_root, each_as, PackageInfoMessage)

// The classes of this header, each with its base, in declaration order.
#define TAMARIN_PACKAGE_MESSAGES(X)                  \
  X(VersionRequestMessage, MessageBase)              \
  X(VersionResponseMessage, LMResponseMessage)       \
  X(PackageInfoRequestMessage, MessageBase)          \
  X(PackageInfoMessage, MessageBase)                 \
  X(PackageInfoResponseMessage, LMResponseMessage)

namespace tamarin {
TAMARIN_PACKAGE_MESSAGES(TAMARIN_DEFINE_MESSAGE)
}  // namespace tamarin

#endif  // TAMARIN_MESSAGE_PACKAGE_MESSAGES_H_
