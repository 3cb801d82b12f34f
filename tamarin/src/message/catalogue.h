// The message catalogue: every class the marshallers know by name.
//
// TAMARIN_MESSAGE_CATALOGUE(X) expands X(Class, Base) once per class, group
// by group; the JSON marshaller's writers, readers and dispatch are made
// from it (marshaller/json_marshaller_helper.cc). A new group header adds
// its list here.

#ifndef TAMARIN_MESSAGE_CATALOGUE_H_
#define TAMARIN_MESSAGE_CATALOGUE_H_

#include <memory>
#include <string_view>
#include <vector>

#include "message/account_messages.h"
#include "message/location_messages.h"
#include "message/message_base.h"
#include "message/package_messages.h"
#include "message/route_messages.h"
#include "message/shop_messages.h"
#include "message/survey_messages.h"
#include "message/usage_messages.h"

// The route messages come first: a class's place in this list is how the
// JSON fuzz target's inputs name it.
#define TAMARIN_MESSAGE_CATALOGUE(X) \
  TAMARIN_ROUTE_MESSAGES(X)          \
  TAMARIN_ACCOUNT_MESSAGES(X)        \
  TAMARIN_PACKAGE_MESSAGES(X)        \
  TAMARIN_USAGE_MESSAGES(X)          \
  TAMARIN_SURVEY_MESSAGES(X)         \
  TAMARIN_SHOP_MESSAGES(X)           \
  TAMARIN_LOCATION_MESSAGES(X)

namespace tamarin {

// Answers a new default message of the catalogue class named type, or null
// for a name outside the catalogue ("MessageBase" included).
std::unique_ptr<MessageBase> new_message(std::string_view type);

// The names of the catalogue classes, in catalogue order.
const std::vector<std::string_view>& message_types();

}  // namespace tamarin

#endif  // TAMARIN_MESSAGE_CATALOGUE_H_
