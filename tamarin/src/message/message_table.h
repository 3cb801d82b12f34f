// Message tables: how a catalogue class is declared.
//
// Every message class of the catalogue is described once, by a field table,
// and everything else is expanded from it: the class with its public data
// members, the create_/remove_/insert_ accessors, get_type(), new_default()
// and take_fields() (a response envelope reads each answer into a new
// default message and lets it replace the old one), and (in
// marshaller/json_codec.h) the JSON writer and reader. Copying, assignment
// and destruction are the compiler's own: the member types below copy
// deeply and free what they own.
//
// A table is a macro named TAMARIN_FIELDS_<Class> taking one argument F and
// holding one row per field, in declaration order (which is also the order
// in which the writer visits the fields):
//
//   #define TAMARIN_FIELDS_CallerInfoMessage(F)  (one row a line, each line
//     F(string,   phone,      always,   string)   ended by a backslash)
//     F(int64,    mark_count, non_zero, number)
//     F(optional, survey,     if_set,   as, SurveyMessage)
//
// Columns: kind, field name, write condition, read rule, and for the two
// sub-message kinds the sub-message class. The JSON key is the field's
// name, except for an as_root field (below), which stands for the whole
// document and is read under the name "NONAME".
//
// Kinds (member type, default):
//   string     std::string, empty
//   int64      int64_t, 0
//   bool       bool, false
//   double     double, 0.0
//   strings    std::vector<std::string>, empty           (list of string)
//   optional   Owned<X>, absent; adds create_<f>(const X&) and remove_<f>()
//   list       std::vector<Owned<X>>, empty; adds insert_<f>(const X&)
//   inherited  no member: the field is LMResponseMessage::error_code, which
//              the class must inherit (a using-declaration checks it)
//
// Write conditions (when the writer puts the key into the JSON object):
//   always     whatever the value
//   non_empty  a string or a list with at least one byte or element
//   non_zero   an int64 other than 0
//   if_true    a bool that is true
//   if_set     an optional sub-message that is present
//   never      the field is never written
//   as_root    the field's value is the whole document in place of the
//              object: a list as the root array, a scalar as a bare value
//              (the nullable wrappers). A class has at most one such
//              field, and then every other field is written never.
//
// Read rules (the test a JSON value must pass to be stored):
//   string       a JSON string
//   boolean      true or false
//   number       any number, true or false (as 1 and 0); an int64 receives
//                the value's double truncated toward zero (saturated)
//   real         any number (not true or false)
//   as           the value is read into a new X that becomes the field's
//   each_string  each value fed under the key is a string, appended
//   each_as      each value fed under the key is read into a new X, appended
//   never        values under the key are passed over
// A rule that does not fit the member's type does not compile.
//
// A class without fields has an empty table: it writes {} and passes over
// whatever it reads. A response whose whole document is an as_root list
// leaves the inherited error_code out of its table, so the code is neither
// written nor read.
//
// A group header lists its classes, each with its base, in a list macro
// (TAMARIN_ROUTE_MESSAGES in route_messages.h, ...) and expands it with
// TAMARIN_DEFINE_MESSAGE inside namespace tamarin; a class comes after the
// classes its fields name. catalogue.h joins the group lists into
// TAMARIN_MESSAGE_CATALOGUE, on which the JSON marshaller dispatches.
// Adding a class is: a table and a line in its group's list. The shapes
// that differ from a plain object are rows too: the optional scalars and
// the root-array lists are as_root fields, a service code that is not
// written is an inherited row written never, a class without fields has an
// empty table.

#ifndef TAMARIN_MESSAGE_MESSAGE_TABLE_H_
#define TAMARIN_MESSAGE_MESSAGE_TABLE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "message/message_base.h"
#include "message/owned.h"

// Declares the class Name, derived from Base, from TAMARIN_FIELDS_Name.
// Expanded inside namespace tamarin.
#define TAMARIN_DEFINE_MESSAGE(Name, Base)                                      \
  class Name : public Base {                                                    \
   public:                                                                      \
    TAMARIN_FIELDS_##Name(TAMARIN_FIELD_MEMBER_)                                \
    std::string get_type() const override { return #Name; }                     \
    std::unique_ptr<MessageBase> new_default() const override {                 \
      return std::make_unique<Name>();                                          \
    }                                                                           \
    bool take_fields(MessageBase&& source) override {                           \
      if (typeid(*this) != typeid(Name) || typeid(source) != typeid(Name)) {    \
        return false;                                                           \
      }                                                                         \
      if (&source != this) *this = std::move(static_cast<Name&>(source));       \
      return true;                                                              \
    }                                                                           \
  };

// One row of a table as members of the class.
#define TAMARIN_FIELD_MEMBER_(kind, name, write, read, ...) \
  TAMARIN_MEMBER_##kind(name, __VA_ARGS__)

#define TAMARIN_MEMBER_string(name, ...) std::string name;
#define TAMARIN_MEMBER_int64(name, ...) int64_t name = 0;
#define TAMARIN_MEMBER_bool(name, ...) bool name = false;
#define TAMARIN_MEMBER_double(name, ...) double name = 0.0;
#define TAMARIN_MEMBER_strings(name, ...) std::vector<std::string> name;
#define TAMARIN_MEMBER_inherited(name, ...) using LMResponseMessage::name;

// create_ copies the source before the old sub-message goes, so the
// message's own current sub-message may be passed.
#define TAMARIN_MEMBER_optional(name, X)                          \
  ::tamarin::Owned<X> name;                                       \
  void create_##name(const X& source) { name.reset(new X(source)); } \
  void remove_##name() { name.reset(); }

#define TAMARIN_MEMBER_list(name, X)                              \
  std::vector<::tamarin::Owned<X>> name;                          \
  void insert_##name(const X& item) { name.emplace_back(new X(item)); }

#endif  // TAMARIN_MESSAGE_MESSAGE_TABLE_H_
