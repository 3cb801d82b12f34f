// Value: one dynamic value of the platform, as messages, object properties,
// property lists and user defaults carry it.
//
// A Value is nil, a boolean, a 64-bit integer, a real, a platform string
// (always present: a missing String makes nil), bytes (data), a date
// (seconds since 1970), an array, a dictionary or a runtime object (Id).
//
// The readings answer for every kind, as the platform's number and string
// objects do:
// - intValue / longLongValue: a boolean 0 or 1, an integer as is (intValue
//   keeps its low 32 bits), a real truncated toward zero (saturated), a
//   string by String::intValue; 0 otherwise.
// - doubleValue: booleans, integers and reals as numbers, a string by its
//   leading decimal number; 0 otherwise.
// - boolValue: a boolean as is, a number when non-zero, a string by
//   String::boolValue; false otherwise.
// - decimalText: the text of a setting that may be stored as a number or
//   as text: a string as it stands, an integer in decimal, a boolean as "1"
//   or "0", a real in its shortest round-trip form; missing otherwise.
// - description: the text that "%@" prints: a string as is, numbers as by
//   decimalText, nil as "(null)", data as "<0a1b ...>", a date as
//   "YYYY-MM-DD hh:mm:ss +0000", arrays and dictionaries in parentheses and
//   braces, an object as "<ClassName: 0xADDRESS>".
//
// Values are immutable once made and cheap to copy (arrays, dictionaries
// and objects are shared). Any thread may read a Value.

#ifndef PLATFORM_VALUE_H_
#define PLATFORM_VALUE_H_

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/platform_string.h"

namespace platform {

class Object;
using Id = std::shared_ptr<Object>;

class Value;
using ValueArray = std::vector<Value>;
using ValueDict = std::map<std::string, Value, std::less<>>;

class Value {
 public:
  enum class Kind { kNil, kBool, kInt, kReal, kString, kData, kDate, kArray, kDict, kObject };

  Value() = default;
  Value(std::nullptr_t) {}  // NOLINT(google-explicit-constructor)
  Value(bool b) : kind_(Kind::kBool), i_(b ? 1 : 0) {}  // NOLINT(google-explicit-constructor)
  template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>)
  Value(T i) : kind_(Kind::kInt), i_(static_cast<int64_t>(i)) {}  // NOLINT(google-explicit-constructor)
  Value(double d) : kind_(Kind::kReal), d_(d) {}  // NOLINT(google-explicit-constructor)
  // A present String makes a string value, a missing one nil.
  Value(const String& s);  // NOLINT(google-explicit-constructor)
  Value(const char* utf8) : Value(String(utf8)) {}  // NOLINT(google-explicit-constructor)
  Value(const std::string& utf8) : Value(String(utf8)) {}  // NOLINT(google-explicit-constructor)
  Value(std::string_view utf8) : Value(String(utf8)) {}  // NOLINT(google-explicit-constructor)
  // A null object makes nil. (Include runtime.h, where Object is defined.)
  template <typename T>
    requires std::derived_from<T, Object>
  Value(const std::shared_ptr<T>& object)  // NOLINT(google-explicit-constructor)
      : Value(Id(object), 0) {}

  Value(const Value&) = default;
  Value(Value&&) noexcept = default;
  // Safe when other lives inside this value (v = (*v.arrayItems())[0]).
  Value& operator=(const Value& other) {
    Value copy(other);
    return *this = std::move(copy);
  }
  Value& operator=(Value&&) noexcept = default;

  static Value data(std::string bytes);
  static Value date(double unixSeconds);
  static Value array(ValueArray items);
  static Value dict(ValueDict items);

  Kind kind() const { return kind_; }
  bool isNil() const { return kind() == Kind::kNil; }
  bool isNumber() const;  // boolean, integer or real

  int32_t intValue() const;
  int64_t longLongValue() const;
  double doubleValue() const;
  bool boolValue() const;
  // The string of a string value; missing for every other kind.
  String stringValue() const;
  String decimalText() const;
  std::string description() const;

  // The parts of the other kinds; null / empty when the kind differs.
  const std::string* dataBytes() const;
  double dateValue() const;  // seconds since 1970; 0 unless a date
  const ValueArray* arrayItems() const;
  const ValueDict* dictItems() const;
  Id object() const;
  // The item stored under key of a dictionary; nil when absent or not a
  // dictionary.
  Value operator[](std::string_view key) const;

  // Same kind and same contents; objects compare by identity.
  friend bool operator==(const Value& a, const Value& b);

 private:
  Value(Id object, int);

  // One field per kind of contents (a tagged record rather than a union:
  // simpler, and it keeps compilers' uninitialised-use analysis quiet).
  Kind kind_ = Kind::kNil;
  int64_t i_ = 0;              // kBool (0 or 1), kInt
  double d_ = 0;               // kReal, kDate (seconds since 1970)
  std::string s_;              // kString (UTF-8), kData (bytes)
  std::shared_ptr<const ValueArray> array_;
  std::shared_ptr<const ValueDict> dict_;
  Id object_;
};

// Prints the description (also for test failures).
std::ostream& operator<<(std::ostream& out, const Value& v);

}  // namespace platform

#endif  // PLATFORM_VALUE_H_
