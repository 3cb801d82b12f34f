/*
 * Makes the JSON codec of every catalogue class and routes a MessageBase to the one its get_type()
 * names. marshal_message and the unmarshal_message overloads look the name up in a table sorted by
 * class name, then the table's function casts the object and hands it to json_codec's writer,
 * single-value reader or walker. The per-class marshal_Name and unmarshal_Name functions skip both
 * the lookup and the cast.
 */
#include "marshaller/json_marshaller_helper.h"

#include <algorithm>
#include <array>

#include "marshaller/json_codec.h"

namespace tamarin {
namespace json_codec {

// Every Codec specialisation is declared before any is defined, because a codec's readers call
// walk on sub-message classes whose codec may come later in the catalogue.
#define TAMARIN_JSON_DECLARE_CODEC_(Name, Base) \
  template <>                                   \
  struct Codec<Name>;
TAMARIN_MESSAGE_CATALOGUE(TAMARIN_JSON_DECLARE_CODEC_)
#undef TAMARIN_JSON_DECLARE_CODEC_

TAMARIN_MESSAGE_CATALOGUE(TAMARIN_JSON_CODEC)

}  // namespace json_codec

namespace {

// The catalogue by class name. Each function first checks that the object
// is of the class its name claims, so a get_type() that lies cannot make a
// writer or reader work on the wrong class.
struct Dispatch {
  std::string_view type;
  bool (*write)(const MessageBase&, std::string&);
  // Reads one value under the given name, always with an unlimited budget.
  bool (*read)(MessageBase&, std::string_view, const Json::Value&);
  // Walks a whole parsed value, charging what it makes to the caller's budget.
  bool (*walk)(MessageBase&, const Json::Value&, ReadBudget&);
};

template <class M>
bool write_as(const MessageBase& message, std::string& out) {
  const auto* m = dynamic_cast<const M*>(&message);
  if (m == nullptr) return false;
  json_codec::write_message(*m, out);
  return true;
}

template <class M>
bool read_as(MessageBase& message, std::string_view name, const Json::Value& value) {
  auto* m = dynamic_cast<M*>(&message);
  ReadBudget budget = ReadBudget::unlimited();
  return m != nullptr && json_codec::read_member(*m, name, value, budget);
}

template <class M>
bool walk_as(MessageBase& message, const Json::Value& value, ReadBudget& budget) {
  auto* m = dynamic_cast<M*>(&message);
  return m != nullptr && json_codec::walk(*m, value, budget);
}

#define TAMARIN_JSON_DISPATCH_(Name, Base) \
  Dispatch{#Name, &write_as<Name>, &read_as<Name>, &walk_as<Name>},

// Sorted at compile time so that find can binary-search by name.
constexpr auto kDispatch = [] {
  std::array table{TAMARIN_MESSAGE_CATALOGUE(TAMARIN_JSON_DISPATCH_)};
  std::sort(table.begin(), table.end(),
            [](const Dispatch& a, const Dispatch& b) { return a.type < b.type; });
  return table;
}();

#undef TAMARIN_JSON_DISPATCH_

// Null when no catalogue class has the message's type name; the name is held in a local string so
// the string_view searched for stays valid.
const Dispatch* find(const MessageBase& message) {
  const std::string type = message.get_type();
  const auto it = std::lower_bound(
      kDispatch.begin(), kDispatch.end(), std::string_view(type),
      [](const Dispatch& d, std::string_view t) { return d.type < t; });
  return it != kDispatch.end() && it->type == type ? &*it : nullptr;
}

}  // namespace

// False for a class outside the catalogue, or when the object is not of the class its name claims.
bool JsonMarshallerHelper::marshal_message(const MessageBase& message, std::string& out) const {
  const Dispatch* d = find(message);
  return d != nullptr && d->write(message, out);
}

bool JsonMarshallerHelper::unmarshal_message(MessageBase& message, std::string_view name,
                                             const Json::Value& value) const {
  const Dispatch* d = find(message);
  return d != nullptr && d->read(message, name, value);
}

// With no budget given, reading is never stopped for cost.
bool JsonMarshallerHelper::unmarshal_message(MessageBase& message,
                                             const Json::Value& value) const {
  ReadBudget budget = ReadBudget::unlimited();
  return unmarshal_message(message, value, budget);
}

bool JsonMarshallerHelper::unmarshal_message(MessageBase& message, const Json::Value& value,
                                             ReadBudget& budget) const {
  const Dispatch* d = find(message);
  return d != nullptr && d->walk(message, value, budget);
}

// Always returns true from marshal_Name, since the static type already fixes the codec and no
// lookup can fail.
#define TAMARIN_JSON_HELPER_DEFINE_(Name, Base)                                   \
  bool JsonMarshallerHelper::marshal_##Name(const Name& message, std::string& out) \
      const {                                                                     \
    json_codec::write_message(message, out);                                      \
    return true;                                                                  \
  }                                                                               \
  bool JsonMarshallerHelper::unmarshal_##Name(Name& message, std::string_view name, \
                                              const Json::Value& value) const {   \
    ReadBudget budget = ReadBudget::unlimited();                                  \
    return json_codec::read_member(message, name, value, budget);                 \
  }
TAMARIN_MESSAGE_CATALOGUE(TAMARIN_JSON_HELPER_DEFINE_)
#undef TAMARIN_JSON_HELPER_DEFINE_

}  // namespace tamarin
