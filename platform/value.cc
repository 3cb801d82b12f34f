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

std::string shortestReal(double d) {
  if (std::isnan(d)) return "nan";
  if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
  char buf[64];
  const auto result = std::to_chars(buf, buf + sizeof buf, d);
  return std::string(buf, result.ptr);
}

int64_t truncateReal(double d) {
  if (std::isnan(d)) return 0;
  if (d >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (d <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(d);
}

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

Value::Value(const String& s) {
  if (s.isPresent()) v_ = Text{s.utf8()};
}

Value::Value(Id object, int) {
  if (object != nullptr) v_ = std::move(object);
}

Value Value::data(std::string bytes) {
  Value v;
  v.v_ = Data{std::move(bytes)};
  return v;
}

Value Value::date(double unixSeconds) {
  Value v;
  v.v_ = Date{unixSeconds};
  return v;
}

Value Value::array(ValueArray items) {
  Value v;
  v.v_ = std::make_shared<const ValueArray>(std::move(items));
  return v;
}

Value Value::dict(ValueDict items) {
  Value v;
  v.v_ = std::make_shared<const ValueDict>(std::move(items));
  return v;
}

bool Value::isNumber() const {
  const Kind k = kind();
  return k == Kind::kBool || k == Kind::kInt || k == Kind::kReal;
}

int64_t Value::longLongValue() const {
  switch (kind()) {
    case Kind::kBool:
      return std::get<bool>(v_) ? 1 : 0;
    case Kind::kInt:
      return std::get<int64_t>(v_);
    case Kind::kReal:
      return truncateReal(std::get<double>(v_));
    case Kind::kString:
      return String(std::get<Text>(v_).utf8).longLongValue();
    default:
      return 0;
  }
}

int32_t Value::intValue() const {
  switch (kind()) {
    case Kind::kString:
      return String(std::get<Text>(v_).utf8).intValue();
    case Kind::kReal: {
      const double d = std::get<double>(v_);
      if (std::isnan(d)) return 0;
      if (d >= 2147483647.0) return std::numeric_limits<int32_t>::max();
      if (d <= -2147483648.0) return std::numeric_limits<int32_t>::min();
      return static_cast<int32_t>(d);
    }
    default:
      return static_cast<int32_t>(static_cast<uint32_t>(longLongValue()));
  }
}

double Value::doubleValue() const {
  switch (kind()) {
    case Kind::kBool:
      return std::get<bool>(v_) ? 1.0 : 0.0;
    case Kind::kInt:
      return static_cast<double>(std::get<int64_t>(v_));
    case Kind::kReal:
      return std::get<double>(v_);
    case Kind::kString: {
      const std::string& text = std::get<Text>(v_).utf8;
      return std::strtod(text.c_str(), nullptr);
    }
    default:
      return 0.0;
  }
}

bool Value::boolValue() const {
  switch (kind()) {
    case Kind::kBool:
      return std::get<bool>(v_);
    case Kind::kInt:
      return std::get<int64_t>(v_) != 0;
    case Kind::kReal:
      return std::get<double>(v_) != 0.0;
    case Kind::kString:
      return String(std::get<Text>(v_).utf8).boolValue();
    default:
      return false;
  }
}

String Value::stringValue() const {
  if (kind() != Kind::kString) return String();
  return String(std::get<Text>(v_).utf8);
}

String Value::decimalText() const {
  switch (kind()) {
    case Kind::kBool:
      return String(std::get<bool>(v_) ? "1" : "0");
    case Kind::kInt:
      return String(std::to_string(std::get<int64_t>(v_)));
    case Kind::kReal:
      return String(shortestReal(std::get<double>(v_)));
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
      static const char kHex[] = "0123456789abcdef";
      std::string out = "<";
      const std::string& bytes = std::get<Data>(v_).bytes;
      for (size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0 && i % 4 == 0) out += ' ';
        const auto b = static_cast<unsigned char>(bytes[i]);
        out += kHex[b >> 4];
        out += kHex[b & 15];
      }
      return out + ">";
    }
    case Kind::kDate:
      return describeDate(std::get<Date>(v_).seconds);
    case Kind::kArray: {
      std::string out = "(";
      const ValueArray& items = *std::get<Array>(v_);
      for (size_t i = 0; i < items.size(); ++i) {
        out += i == 0 ? "" : ", ";
        out += items[i].description();
      }
      return out + ")";
    }
    case Kind::kDict: {
      std::string out = "{";
      bool first = true;
      for (const auto& [key, item] : *std::get<Dict>(v_)) {
        out += first ? "" : "; ";
        first = false;
        out += key + " = " + item.description();
      }
      return out + "}";
    }
    case Kind::kObject:
      return std::get<Id>(v_)->description();
  }
  return std::string();
}

const std::string* Value::dataBytes() const {
  const Data* d = std::get_if<Data>(&v_);
  return d != nullptr ? &d->bytes : nullptr;
}

double Value::dateValue() const {
  const Date* d = std::get_if<Date>(&v_);
  return d != nullptr ? d->seconds : 0.0;
}

const ValueArray* Value::arrayItems() const {
  const Array* a = std::get_if<Array>(&v_);
  return a != nullptr ? a->get() : nullptr;
}

const ValueDict* Value::dictItems() const {
  const Dict* d = std::get_if<Dict>(&v_);
  return d != nullptr ? d->get() : nullptr;
}

Id Value::object() const {
  const Id* o = std::get_if<Id>(&v_);
  return o != nullptr ? *o : nullptr;
}

Value Value::operator[](std::string_view key) const {
  const ValueDict* items = dictItems();
  if (items == nullptr) return Value();
  const auto it = items->find(key);
  return it == items->end() ? Value() : it->second;
}

bool operator==(const Value& a, const Value& b) {
  if (a.v_.index() != b.v_.index()) return false;
  switch (a.kind()) {
    case Value::Kind::kArray:
      return *std::get<Value::Array>(a.v_) == *std::get<Value::Array>(b.v_);
    case Value::Kind::kDict:
      return *std::get<Value::Dict>(a.v_) == *std::get<Value::Dict>(b.v_);
    default:
      return a.v_ == b.v_;
  }
}

std::ostream& operator<<(std::ostream& out, const Value& v) {
  return out << v.description();
}

}  // namespace platform
