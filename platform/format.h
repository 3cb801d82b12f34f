// Text formatting in the platform's style, type-safe.
//
//   platform::format("%@:%d", storedVersion, 4580)
//   platform::stringWithFormat("%@/%@", folder, "Documents")
//
// The format is a constant of the caller; the arguments are only ever
// inserted as text, never read as formats. Each conversion takes the next
// argument:
// - "%@" the argument's description (Value::description; a String as its
//   text, "(null)" when missing; numbers in decimal);
// - "%d" "%i" "%u" "%x" "%X" "%o" "%c" integers, with the flags "-+ #0",
//   a width, a precision and the length modifiers hh h l ll q z j t (which
//   fix the width of the integer, 32 bits without one or with h/hh, as C
//   does); a String or a text argument prints its text instead;
// - "%f" "%e" "%g" "%a" (and upper case) reals;
// - "%s" texts (a missing String prints "(null)"); precision and width
//   count bytes and never cut a UTF-8 character;
// - "%p" pointers; "%%" a percent sign.
// A conversion without an argument left, or that is not listed, is copied
// as it stands; arguments left over are ignored.
//
// Arguments: bool and integers, reals, const char* (null prints "(null)"),
// std::string, std::string_view, String, Value, objects (Id or a pointer to
// a class of the runtime), Sel, and other pointers (printed by "%p").

#ifndef PLATFORM_FORMAT_H_
#define PLATFORM_FORMAT_H_

#include <array>
#include <concepts>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/platform_string.h"
#include "platform/runtime.h"
#include "platform/value.h"

namespace platform {

// One argument of a format, as the formatter sees it.
struct FormatArg {
  enum class Kind { kSigned, kUnsigned, kReal, kText, kValue, kPointer };

  Kind kind = Kind::kText;
  int64_t i = 0;
  uint64_t u = 0;
  double d = 0;
  std::string_view text;
  Value value;
  const void* pointer = nullptr;

  FormatArg(bool b) : kind(Kind::kSigned), i(b ? 1 : 0) {}  // NOLINT
  template <std::signed_integral T>
  FormatArg(T v) : kind(Kind::kSigned), i(v) {}  // NOLINT
  template <std::unsigned_integral T>
    requires(!std::same_as<T, bool>)
  FormatArg(T v) : kind(Kind::kUnsigned), u(v) {}  // NOLINT
  FormatArg(double v) : kind(Kind::kReal), d(v) {}  // NOLINT
  FormatArg(float v) : kind(Kind::kReal), d(v) {}  // NOLINT
  FormatArg(const char* s) : text(s != nullptr ? s : "(null)") {}  // NOLINT
  FormatArg(const std::string& s) : text(s) {}  // NOLINT
  FormatArg(std::string_view s) : text(s) {}  // NOLINT
  FormatArg(const String& s) : text(s.isMissing() ? "(null)" : std::string_view(s.utf8())) {}  // NOLINT
  FormatArg(const Value& v) : kind(Kind::kValue), value(v) {}  // NOLINT
  template <typename T>
    requires std::derived_from<T, Object>
  FormatArg(const std::shared_ptr<T>& o) : kind(Kind::kValue), value(o) {}  // NOLINT
  FormatArg(Sel s) : text(s.name()) {}  // NOLINT
  FormatArg(const void* p) : kind(Kind::kPointer), pointer(p) {}  // NOLINT
  FormatArg(std::nullptr_t) : kind(Kind::kValue) {}  // NOLINT
};

// Formats with the arguments given as a list.
std::string formatArgs(std::string_view format, std::span<const FormatArg> args);

template <typename... A>
std::string format(std::string_view fmt, const A&... args) {
  const std::array<FormatArg, sizeof...(A)> list{FormatArg(args)...};
  return formatArgs(fmt, list);
}

// The formatted text as a platform string (present; bytes that are not
// UTF-8 cannot arise from valid arguments, and give a missing String).
template <typename... A>
String stringWithFormat(std::string_view fmt, const A&... args) {
  return String(format(fmt, args...));
}

}  // namespace platform

#endif  // PLATFORM_FORMAT_H_
