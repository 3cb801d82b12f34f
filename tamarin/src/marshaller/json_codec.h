// The JSON writer and reader of the message classes, made from their field
// tables (message/message_table.h). Internal to the JSON marshaller: the
// public face is JsonMarshallerHelper.
//
// TAMARIN_JSON_CODEC(Class, Base) defines json_codec::Codec<Class>, which
// holds one entry per field, sorted by JSON key: the key, a writer that
// appends `"key":value` when the field's write condition holds (or the bare
// value for an as_root field), and a reader that applies the field's read
// rule to one JSON value. write_message() writes the entries in key order,
// which is the order the JSON text needs; walk() feeds a parsed value to the
// readers:
//   - a boolean, number or string is read under the name "NONAME";
//   - each element of an array is read under "NONAME"; null reads nothing;
//   - each member of an object is read under its key, in key order; a member
//     that is an array gives each element under the key, null nothing.
// A name that no field has is passed over. A value that fails its field's
// read rule fails the walk at once; what was read before stays. Every
// message the walk makes (a sub-message, a list entry) and every string
// it appends to a list is first charged to the reading's budget; a charge
// that does not fit fails the walk as a value that fails its rule does.

#ifndef TAMARIN_MARSHALLER_JSON_CODEC_H_
#define TAMARIN_MARSHALLER_JSON_CODEC_H_

#include <json/value.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "marshaller/json_text.h"
#include "marshaller/read_budget.h"
#include "message/owned.h"

namespace tamarin::json_codec {

enum class Write { always, non_empty, non_zero, if_true, if_set, never, as_root };
enum class Read { string, boolean, number, real, as, each_string, each_as, never };

// The name under which the walker feeds a value that has no key.
inline constexpr std::string_view kNoName = "NONAME";

template <class M>
struct Codec;  // specialised for every catalogue class by TAMARIN_JSON_CODEC

template <class M>
struct Field {
  std::string_view key;
  void (*write)(const M&, std::string& out, bool& first);
  bool (*read)(M&, const Json::Value&, ReadBudget&);
};

constexpr std::string_view key_of(Write write, std::string_view name) {
  return write == Write::as_root ? kNoName : name;
}

// Sorts a class's entries by key; two fields with one key do not compile.
template <class M, size_t N>
constexpr std::array<Field<M>, N> sorted(std::array<Field<M>, N> fields) {
  std::sort(fields.begin(), fields.end(),
            [](const Field<M>& a, const Field<M>& b) { return a.key < b.key; });
  for (size_t i = 1; i < N; ++i) {
    if (fields[i - 1].key == fields[i].key) throw "two fields with one JSON key";
  }
  return fields;
}

template <class M>
void write_message(const M& message, std::string& out);
template <class M>
bool walk(M& message, const Json::Value& value, ReadBudget& budget);

// ---- writing -------------------------------------------------------------

inline void write_value(std::string& out, const std::string& v) { append_json_string(out, v); }
inline void write_value(std::string& out, int64_t v) {
  append_json_number(out, static_cast<double>(v));
}
inline void write_value(std::string& out, bool v) { out += v ? "true" : "false"; }
inline void write_value(std::string& out, double v) { append_json_number(out, v); }
inline void write_value(std::string& out, const std::vector<std::string>& v) {
  out += '[';
  for (size_t i = 0; i < v.size(); ++i) {
    if (i) out += ',';
    append_json_string(out, v[i]);
  }
  out += ']';
}
// An absent sub-message or list element is written as an empty object.
template <class X>
void write_value(std::string& out, const Owned<X>& v) {
  if (v) {
    write_message(*v, out);
  } else {
    out += "{}";
  }
}
template <class X>
void write_value(std::string& out, const std::vector<Owned<X>>& v) {
  out += '[';
  for (size_t i = 0; i < v.size(); ++i) {
    if (i) out += ',';
    write_value(out, v[i]);
  }
  out += ']';
}

template <Write W, class T>
bool should_write(const T& v) {
  if constexpr (W == Write::always || W == Write::as_root) {
    return true;
  } else if constexpr (W == Write::never) {
    return false;
  } else if constexpr (W == Write::non_empty) {
    return !v.empty();
  } else if constexpr (W == Write::non_zero) {
    static_assert(std::is_same_v<T, int64_t>, "non_zero is for int64 fields");
    return v != 0;
  } else if constexpr (W == Write::if_true) {
    static_assert(std::is_same_v<T, bool>, "if_true is for bool fields");
    return v;
  } else {
    static_assert(W == Write::if_set, "unknown write condition");
    return static_cast<bool>(v);
  }
}

template <Write W, class T>
void write_field(std::string& out, bool& first, std::string_view key, const T& v) {
  if constexpr (W == Write::as_root) {
    write_value(out, v);
  } else {
    if (!should_write<W>(v)) return;
    if (!first) out += ',';
    first = false;
    out += '"';
    out.append(key);  // a field name: nothing to escape
    out += "\":";
    write_value(out, v);
  }
}

template <class M>
void write_message(const M& message, std::string& out) {
  using C = Codec<M>;
  bool first = true;
  if constexpr (C::kAsRoot) {
    // The root field writes its bare value; the others are never written.
    for (const Field<M>& field : C::kFields) field.write(message, out, first);
  } else {
    out += '{';
    for (const Field<M>& field : C::kFields) field.write(message, out, first);
    out += '}';
  }
}

// ---- reading -------------------------------------------------------------

// The charge of a message made while reading: its heap block, with the
// allocator's header and rounding.
template <class X>
constexpr uint64_t message_charge() {
  return sizeof(X) + 16;
}
// The charge of one more entry of a list: its slot (a pointer, or a
// std::string), doubled while the list grows.
inline constexpr uint64_t kMessageSlotCharge = 2 * sizeof(void*);
inline constexpr uint64_t kStringSlotCharge = 2 * sizeof(std::string);

// "number": any JSON number, or true or false.
inline bool is_number(const Json::Value& v) {
  switch (v.type()) {
    case Json::intValue:
    case Json::uintValue:
    case Json::realValue:
    case Json::booleanValue:
      return true;
    default:
      return false;
  }
}

// "real": any JSON number. A whole number passes too: our writer writes a
// whole double without a fraction, and its text must read back.
inline bool is_real(const Json::Value& v) {
  switch (v.type()) {
    case Json::intValue:
    case Json::uintValue:
    case Json::realValue:
      return true;
    default:
      return false;
  }
}

// The value's double truncated toward zero, saturated to the int64 range.
inline int64_t to_int64(const Json::Value& v) {
  const double d = v.asDouble();
  if (d >= 9223372036854775808.0) return INT64_MAX;
  if (d <= -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(d);
}

template <Read R>
bool read_field(std::string& field, const Json::Value& v, ReadBudget&) {
  static_assert(R == Read::string || R == Read::never, "a string field reads string");
  if constexpr (R == Read::never) return true;
  const char* begin = nullptr;
  const char* end = nullptr;
  if (!v.isString() || !v.getString(&begin, &end)) return false;
  field.assign(begin, end);
  return true;
}

template <Read R>
bool read_field(int64_t& field, const Json::Value& v, ReadBudget&) {
  static_assert(R == Read::number || R == Read::never, "an int64 field reads number");
  if constexpr (R == Read::never) return true;
  if (!is_number(v)) return false;
  field = to_int64(v);
  return true;
}

template <Read R>
bool read_field(bool& field, const Json::Value& v, ReadBudget&) {
  static_assert(R == Read::boolean || R == Read::never, "a bool field reads boolean");
  if constexpr (R == Read::never) return true;
  if (!v.isBool()) return false;
  field = v.asBool();
  return true;
}

template <Read R>
bool read_field(double& field, const Json::Value& v, ReadBudget&) {
  static_assert(R == Read::real || R == Read::never, "a double field reads real");
  if constexpr (R == Read::never) return true;
  if (!is_real(v)) return false;
  field = v.asDouble();
  return true;
}

template <Read R>
bool read_field(std::vector<std::string>& field, const Json::Value& v, ReadBudget& budget) {
  static_assert(R == Read::each_string || R == Read::never,
                "a list of strings reads each_string");
  if constexpr (R == Read::never) return true;
  const char* begin = nullptr;
  const char* end = nullptr;
  if (!v.isString() || !v.getString(&begin, &end)) return false;
  if (!budget.take(kStringSlotCharge)) return false;
  field.emplace_back(begin, end);
  return true;
}

template <Read R, class X>
bool read_field(Owned<X>& field, const Json::Value& v, ReadBudget& budget) {
  static_assert(R == Read::as || R == Read::never, "an optional sub-message reads as");
  if constexpr (R == Read::never) return true;
  if (!budget.take(message_charge<X>())) return false;
  auto sub = std::make_unique<X>();
  if (!walk(*sub, v, budget)) return false;
  if (field) budget.give_back(message_charge<X>());  // the one it replaces is freed
  field.reset(sub.release());
  return true;
}

template <Read R, class X>
bool read_field(std::vector<Owned<X>>& field, const Json::Value& v, ReadBudget& budget) {
  static_assert(R == Read::each_as || R == Read::never, "a list of sub-messages reads each_as");
  if constexpr (R == Read::never) return true;
  if (!budget.take(message_charge<X>() + kMessageSlotCharge)) return false;
  auto element = std::make_unique<X>();
  if (!walk(*element, v, budget)) return false;
  field.emplace_back(element.release());
  return true;
}

// Reads one value under name: the reader of the field whose key is name,
// or true when no field has that key.
template <class M>
bool read_member(M& message, std::string_view name, const Json::Value& value,
                 ReadBudget& budget) {
  const auto& fields = Codec<M>::kFields;
  const auto it = std::lower_bound(
      fields.begin(), fields.end(), name,
      [](const Field<M>& field, std::string_view key) { return field.key < key; });
  if (it == fields.end() || it->key != name) return true;
  return it->read(message, value, budget);
}

template <class M>
bool walk(M& message, const Json::Value& value, ReadBudget& budget) {
  switch (value.type()) {
    case Json::nullValue:
      return true;
    case Json::arrayValue:
      for (const Json::Value& element : value) {
        if (!read_member(message, kNoName, element, budget)) return false;
      }
      return true;
    case Json::objectValue:
      for (auto it = value.begin(); it != value.end(); ++it) {
        const char* end = nullptr;
        const char* begin = it.memberName(&end);
        const std::string_view name(begin, static_cast<size_t>(end - begin));
        const Json::Value& member = *it;
        if (member.isArray() || member.isNull()) {
          for (const Json::Value& element : member) {
            if (!read_member(message, name, element, budget)) return false;
          }
        } else if (!read_member(message, name, member, budget)) {
          return false;
        }
      }
      return true;
    default:
      return read_member(message, kNoName, value, budget);
  }
}

}  // namespace tamarin::json_codec

// Defines json_codec::Codec<Name> from TAMARIN_FIELDS_Name. Expanded inside
// namespace tamarin::json_codec, after Codec<X> has been declared for every
// class X.
#define TAMARIN_JSON_CODEC(Name, Base)                                          \
  template <>                                                                   \
  struct Codec<Name> {                                                          \
    using M = Name;                                                             \
    TAMARIN_FIELDS_##Name(TAMARIN_JSON_FIELD_FUNCTIONS_)                        \
    static constexpr size_t kCount = 0 TAMARIN_FIELDS_##Name(TAMARIN_JSON_COUNT_); \
    static constexpr size_t kRoots = 0 TAMARIN_FIELDS_##Name(TAMARIN_JSON_AS_ROOT_); \
    static constexpr size_t kNever = 0 TAMARIN_FIELDS_##Name(TAMARIN_JSON_NEVER_); \
    static constexpr bool kAsRoot = kRoots > 0;                                 \
    static_assert(!kAsRoot || (kRoots == 1 && kNever + 1 == kCount),            \
                  "beside an as_root field every field is written never");      \
    static constexpr std::array<Field<M>, kCount> kFields =                     \
        sorted(std::array<Field<M>, kCount>{{TAMARIN_FIELDS_##Name(TAMARIN_JSON_ENTRY_)}}); \
  };

#define TAMARIN_JSON_FIELD_FUNCTIONS_(kind, name, write, read, ...)              \
  static void write_##name(const M& m, std::string& out, bool& first) {         \
    write_field<Write::write>(out, first, key_of(Write::write, #name), m.name); \
  }                                                                             \
  static bool read_##name(M& m, const Json::Value& v, ReadBudget& budget) {     \
    return read_field<Read::read>(m.name, v, budget);                           \
  }
#define TAMARIN_JSON_COUNT_(kind, name, write, read, ...) +1
#define TAMARIN_JSON_AS_ROOT_(kind, name, write, read, ...) +(Write::write == Write::as_root)
#define TAMARIN_JSON_NEVER_(kind, name, write, read, ...) +(Write::write == Write::never)
#define TAMARIN_JSON_ENTRY_(kind, name, write, read, ...) \
  Field<M>{key_of(Write::write, #name), &write_##name, &read_##name},

#endif  // TAMARIN_MARSHALLER_JSON_CODEC_H_
