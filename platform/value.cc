/*
 * Implements the readings, equality and printing of Value. Constructors and factories set kind_
 * and fill the one field that kind uses. Each reading switches on kind() to convert that field,
 * and falls back to 0, false, a missing String or nil for kinds it does not cover. Arrays and
 * dictionaries are held through shared pointers to const containers, so copies share them while
 * description and operator== recurse into their items.
 */
#include "platform/value.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <limits>
#include <ostream>

#include "platform/runtime.h"

namespace platform {

namespace {

// Gives the text std::to_chars writes with no precision: the shortest form that reads back as the
// same double, so 0.1 gives "0.1" and 1e300 gives "1e+300". NaN and the infinities are spelled out
// before to_chars is reached, and 64 bytes hold any such text.
std::string shortestReal(double d) {
  if (std::isnan(d)) return "nan";
  if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
  char buf[64];
  const auto result = std::to_chars(buf, buf + sizeof buf, d);
  return std::string(buf, result.ptr);
}

// Truncates toward zero without casting an out-of-range double. NaN gives 0. The bound
// 9223372036854775807.0 is 2^63 as a double, so any value at or beyond it, and any value at or
// below -2^63, saturates: 1e300 gives the int64 maximum.
int64_t truncateReal(double d) {
  if (std::isnan(d)) return 0;
  if (d >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (d <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(d);
}

// Flooring keeps a fractional time inside its whole second, so 978307200.5 prints as 00:00:00, and
// it rounds negative times down rather than toward zero. NaN fails both comparisons, so NaN and
// anything beyond ±1e15 print "(invalid date)" before the time_t cast, as does a time gmtime_r
// cannot break down.
std::string describeDate(double seconds) {
  const double floored = std::floor(seconds);
  if (!(floored > -1e15 && floored < 1e15)) return "(invalid date)";
  const auto t = static_cast<time_t>(floored);
  struct tm parts;
  if (gmtime_r(&t, &parts) == nullptr) return "(invalid date)";
  char buf[64];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S +0000", &parts);
  return buf;
}

}  // namespace

// A missing String leaves kind_ at kNil, so a string value is never missing.
Value::Value(const String& s) {
  if (s.isPresent()) {
    kind_ = Kind::kString;
    s_ = s.utf8();
  }
}

// The int parameter only tells this constructor apart from the public template, which passes 0; a
// null object leaves the value nil.
Value::Value(Id object, int) {
  if (object != nullptr) {
    kind_ = Kind::kObject;
    object_ = std::move(object);
  }
}

// Any bytes are taken, NUL included, with no text check.
Value Value::data(std::string bytes) {
  Value v;
  v.kind_ = Kind::kData;
  v.s_ = std::move(bytes);
  return v;
}

Value Value::date(double unixSeconds) {
  Value v;
  v.kind_ = Kind::kDate;
  v.d_ = unixSeconds;
  return v;
}

Value Value::array(ValueArray items) {
  Value v;
  v.kind_ = Kind::kArray;
  v.array_ = std::make_shared<const ValueArray>(std::move(items));
  return v;
}

Value Value::dict(ValueDict items) {
  Value v;
  v.kind_ = Kind::kDict;
  v.dict_ = std::make_shared<const ValueDict>(std::move(items));
  return v;
}

bool Value::isNumber() const {
  const Kind k = kind();
  return k == Kind::kBool || k == Kind::kInt || k == Kind::kReal;
}

// A boolean is already 0 or 1 in i_, a real saturates through truncateReal, and a string goes
// through String::longLongValue.
int64_t Value::longLongValue() const {
  switch (kind()) {
    case Kind::kBool:
      return i_;
    case Kind::kInt:
      return i_;
    case Kind::kReal:
      return truncateReal(d_);
    case Kind::kString:
      return String(s_).longLongValue();
    default:
      return 0;
  }
}

int32_t Value::intValue() const {
  switch (kind()) {
    case Kind::kString:
      return String(s_).intValue();
    // A real is clamped to the int32 range here, because the low 32 bits of its int64 truncation
    // would wrap; 1e300 gives the int32 maximum.
    case Kind::kReal: {
      const double d = d_;
      if (std::isnan(d)) return 0;
      if (d >= 2147483647.0) return std::numeric_limits<int32_t>::max();
      if (d <= -2147483648.0) return std::numeric_limits<int32_t>::min();
      return static_cast<int32_t>(d);
    }
    default:
      // Integers keep their low 32 bits through uint32_t, so 2^40 | 5 gives 5.
      return static_cast<int32_t>(static_cast<uint32_t>(longLongValue()));
  }
}

double Value::doubleValue() const {
  switch (kind()) {
    case Kind::kBool:
      return static_cast<double>(i_);
    case Kind::kInt:
      return static_cast<double>(i_);
    case Kind::kReal:
      return d_;
    case Kind::kString: {
      // Reads only the leading number: "12.5" gives 12.5, and a string with none gives 0.
      return std::strtod(s_.c_str(), nullptr);
    }
    default:
      return 0.0;
  }
}

bool Value::boolValue() const {
  switch (kind()) {
    case Kind::kBool:
      return i_ != 0;
    case Kind::kInt:
      return i_ != 0;
    case Kind::kReal:
      return d_ != 0.0;
    case Kind::kString:
      return String(s_).boolValue();
    default:
      return false;
  }
}

String Value::stringValue() const {
  if (kind() != Kind::kString) return String();
  return String(s_);
}

String Value::decimalText() const {
  switch (kind()) {
    case Kind::kBool:
      return String(i_ != 0 ? "1" : "0");
    case Kind::kInt:
      return String(std::to_string(i_));
    case Kind::kReal:
      return String(shortestReal(d_));
    case Kind::kString:
      return stringValue();
    default:
      return String();
  }
}

std::string Value::description() const {
  switch (kind()) {
    case Kind::kNil:
      return "(null)";
    case Kind::kBool:
    case Kind::kInt:
    case Kind::kReal:
    case Kind::kString:
      return decimalText().utf8();
    case Kind::kData: {
      // Lowercase hex with a space before every fourth byte after the first: 00 01 fe ff 10 prints
      // "<0001feff 10>".
      static const char kHex[] = "0123456789abcdef";
      std::string out = "<";
      const std::string& bytes = s_;
      for (size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0 && i % 4 == 0) out += ' ';
        const auto b = static_cast<unsigned char>(bytes[i]);
        out += kHex[b >> 4];
        out += kHex[b & 15];
      }
      return out + ">";
    }
    case Kind::kDate:
      return describeDate(d_);
    case Kind::kArray: {
      std::string out = "(";
      const ValueArray& items = *array_;
      for (size_t i = 0; i < items.size(); ++i) {
        out += i == 0 ? "" : ", ";
        out += items[i].description();
      }
      return out + ")";
    }
    case Kind::kDict: {
      std::string out = "{";
      bool first = true;
      // The map is ordered by key, so keys print sorted whatever order they were given in: {a = 1;
      // b = 2}.
      for (const auto& [key, item] : *dict_) {
        out += first ? "" : "; ";
        first = false;
        out += key + " = " + item.description();
      }
      return out + "}";
    }
    case Kind::kObject:
      return object_->description();
  }
  return std::string();
}

const std::string* Value::dataBytes() const { return kind_ == Kind::kData ? &s_ : nullptr; }

double Value::dateValue() const { return kind_ == Kind::kDate ? d_ : 0.0; }

// Null for every other kind, since only array() fills array_; dictItems works the same way through
// dict().
const ValueArray* Value::arrayItems() const { return array_.get(); }

const ValueDict* Value::dictItems() const { return dict_.get(); }

Id Value::object() const { return object_; }

Value Value::operator[](std::string_view key) const {
  const ValueDict* items = dictItems();
  if (items == nullptr) return Value();
  // std::less<> lets find compare the string_view directly, with no std::string built for the
  // lookup.
  const auto it = items->find(key);
  return it == items->end() ? Value() : it->second;
}

bool operator==(const Value& a, const Value& b) {
  if (a.kind_ != b.kind_) return false;
  switch (a.kind_) {
    case Value::Kind::kNil:
      return true;
    case Value::Kind::kBool:
    case Value::Kind::kInt:
      // Booleans and integers share i_ but differ in kind_, which was compared first, so Value(1)
      // never equals Value(true).
      return a.i_ == b.i_;
    case Value::Kind::kReal:
    case Value::Kind::kDate:
      return a.d_ == b.d_;
    case Value::Kind::kString:
    case Value::Kind::kData:
      return a.s_ == b.s_;
    case Value::Kind::kArray:
      // Compares the items, which recurses through this operator.
      return *a.array_ == *b.array_;
    case Value::Kind::kDict:
      return *a.dict_ == *b.dict_;
    case Value::Kind::kObject:
      return a.object_ == b.object_;
  }
  return false;
}

std::ostream& operator<<(std::ostream& out, const Value& v) {
  return out << v.description();
}

}  // namespace platform
