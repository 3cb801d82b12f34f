/*
 * Expands a format string against a list of tagged arguments and returns the resulting text.
 * formatArgs copies literal text and hands each '%' to parseSpec, which fills a Spec. It then
 * passes that Spec, with the next argument, to convert. convert chooses text padding, a real
 * conversion or an integer conversion from the conversion letter and the argument's kind. Real and
 * integer conversions rebuild a printf spec through printfSpec and print it with snprintf in
 * printOne. An argument that does not fit its conversion falls back to its text.
 */
#include "platform/format.h"

#include <cstdio>

namespace platform {

namespace {

// Widths and precisions above this are cut to it: formats are constants,
// and nothing of this system pads further.
constexpr int kMaxWidth = 1024;

// The parts of one conversion as parseSpec read them; -1 in width or precision means it was not
// given.
struct Spec {
  std::string flags;
  int width = -1;
  int precision = -1;
  bool wide = false;  // a 64-bit length modifier
  char conversion = 0;
};

// Parses the conversion that starts after '%' at format[at]. Answers the
// index just past it, or 0 when the text there is not a conversion.
size_t parseSpec(std::string_view format, size_t at, Spec* spec) {
  size_t i = at;
  while (i < format.size() && std::string_view("-+ #0").find(format[i]) != std::string_view::npos) {
    // Each flag is kept once, so "%--5d" rebuilds as "%-5d".
    if (spec->flags.find(format[i]) == std::string::npos) spec->flags += format[i];
    ++i;
  }
  auto number = [&](int* out) {
    int n = 0;
    bool any = false;
    while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
      // The value is clamped at each digit, so n cannot overflow: for "99999" n runs 9, 99, 999,
      // then 1024, and stays there.
      n = std::min(kMaxWidth, n * 10 + (format[i] - '0'));
      any = true;
      ++i;
    }
    if (any) *out = n;
    return any;
  };
  number(&spec->width);
  if (i < format.size() && format[i] == '.') {
    ++i;
    // A bare '.' with no digits means precision 0, as in C.
    spec->precision = 0;
    number(&spec->precision);
  }
  while (i < format.size() && std::string_view("hlqzjtL").find(format[i]) != std::string_view::npos) {
    // Any length letter except h marks the integer as 64-bit, so "%hhd" and "%hd" stay 32-bit like
    // "%d".
    if (format[i] != 'h') spec->wide = true;
    ++i;
  }
  // Text that ends inside the spec, as in a trailing "%5", is not a conversion, and formatArgs
  // copies it as plain text.
  if (i >= format.size()) return 0;
  const char c = format[i];
  if (std::string_view("@diuxXocfFeEgGaAsp%").find(c) == std::string_view::npos) return 0;
  spec->conversion = c;
  return i + 1;
}

// Builds the spec with the given length in place of the parsed length letters: flags "-0", width
// 8, precision 2, "ll" and 'd' give "%-08.2lld".
std::string printfSpec(const Spec& spec, const char* length, char conversion) {
  std::string out = "%" + spec.flags;
  if (spec.width >= 0) out += std::to_string(spec.width);
  if (spec.precision >= 0) out += "." + std::to_string(spec.precision);
  out += length;
  out += conversion;
  return out;
}

template <typename T>
std::string printOne(const std::string& spec, T value) {
  // snprintf answers the length it wanted, which can exceed this buffer, so the result is clamped
  // to the bytes actually written.
  char buf[2 * kMaxWidth + 64];
  // The spec is built from the characters parseSpec accepted only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  const int n = std::snprintf(buf, sizeof buf, spec.c_str(), value);
#pragma GCC diagnostic pop
  if (n < 0) return std::string();
  return std::string(buf, std::min(static_cast<size_t>(n), sizeof buf - 1));
}

// Pads or cuts text for "%s" and "%@": the precision is a byte limit that
// never cuts a UTF-8 character, the width pads with spaces.
std::string padText(const Spec& spec, std::string_view text) {
  if (spec.precision >= 0 && text.size() > static_cast<size_t>(spec.precision)) {
    size_t cut = static_cast<size_t>(spec.precision);
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text = text.substr(0, cut);
  }
  std::string out(text);
  if (spec.width > 0 && out.size() < static_cast<size_t>(spec.width)) {
    const std::string pad(static_cast<size_t>(spec.width) - out.size(), ' ');
    out = spec.flags.find('-') != std::string::npos ? out + pad : pad + out;
  }
  return out;
}

// The argument as plain text, used by %@ and %s and whenever a conversion does not fit the
// argument; integers print in decimal and reals through Value::description.
std::string textOf(const FormatArg& arg) {
  switch (arg.kind) {
    case FormatArg::Kind::kSigned:
      return std::to_string(arg.i);
    case FormatArg::Kind::kUnsigned:
      return std::to_string(arg.u);
    case FormatArg::Kind::kReal:
      return Value(arg.d).description();
    case FormatArg::Kind::kText:
      return std::string(arg.text);
    case FormatArg::Kind::kValue:
      return arg.value.description();
    case FormatArg::Kind::kPointer:
      return printOne("%p", arg.pointer);
  }
  return std::string();
}

// The integer bits of an argument for an integer conversion; false when the
// argument is a text (printed as text instead).
bool integerBits(const FormatArg& arg, uint64_t* bits) {
  switch (arg.kind) {
    case FormatArg::Kind::kSigned:
      *bits = static_cast<uint64_t>(arg.i);
      return true;
    case FormatArg::Kind::kUnsigned:
      *bits = arg.u;
      return true;
    case FormatArg::Kind::kReal:
      *bits = static_cast<uint64_t>(Value(arg.d).longLongValue());
      return true;
    case FormatArg::Kind::kValue:
      if (!arg.value.isNumber()) return false;
      *bits = static_cast<uint64_t>(arg.value.longLongValue());
      return true;
    case FormatArg::Kind::kPointer:
      *bits = reinterpret_cast<uintptr_t>(arg.pointer);
      return true;
    case FormatArg::Kind::kText:
      return false;
  }
  return false;
}

std::string convert(const Spec& spec, const FormatArg& arg) {
  const char c = spec.conversion;
  switch (c) {
    case '@':
    case 's':
      return padText(spec, textOf(arg));
    case 'p':
      // Only a real pointer gets printf's %p, with the parsed width and flags unused; anything
      // else prints as padded text.
      if (arg.kind == FormatArg::Kind::kPointer) return printOne("%p", arg.pointer);
      return padText(spec, textOf(arg));
    case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A': {
      double d;
      if (arg.kind == FormatArg::Kind::kReal) {
        d = arg.d;
      } else if (arg.kind == FormatArg::Kind::kSigned) {
        d = static_cast<double>(arg.i);
      } else if (arg.kind == FormatArg::Kind::kUnsigned) {
        d = static_cast<double>(arg.u);
      } else if (arg.kind == FormatArg::Kind::kValue && arg.value.isNumber()) {
        d = arg.value.doubleValue();
      } else {
        // Text, pointers and non-numeric values print as padded text under a real conversion.
        return padText(spec, textOf(arg));
      }
      return printOne(printfSpec(spec, "", c), d);
    }
    default:
      break;
  }
  // Integer conversions: d i u x X o c.
  uint64_t bits;
  if (!integerBits(arg, &bits)) return padText(spec, textOf(arg));
  if (c == 'c') {
    // Precision means nothing for one character, so only width and '-' apply; only the low byte is
    // used, so 0x141 prints 'A'.
    Spec plain = spec;
    plain.precision = -1;
    return padText(plain, std::string(1, static_cast<char>(bits & 0xFF)));
  }
  if (c == 'd' || c == 'i') {
    const int64_t v = spec.wide ? static_cast<int64_t>(bits)
                                : static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(bits)));
    return printOne(printfSpec(spec, "ll", c), static_cast<long long>(v));
  }
  // Unsigned conversions likewise keep only the low 32 bits without a 64-bit modifier, so -1
  // prints ffffffff under "%x".
  const uint64_t v = spec.wide ? bits : static_cast<uint32_t>(bits);
  return printOne(printfSpec(spec, "ll", c), static_cast<unsigned long long>(v));
}

}  // namespace

std::string formatArgs(std::string_view format, std::span<const FormatArg> args) {
  std::string out;
  out.reserve(format.size() + 16 * args.size());
  size_t next = 0;
  size_t i = 0;
  while (i < format.size()) {
    const size_t percent = format.find('%', i);
    if (percent == std::string_view::npos) {
      out.append(format.substr(i));
      break;
    }
    out.append(format.substr(i, percent - i));
    Spec spec;
    const size_t end = parseSpec(format, percent + 1, &spec);
    if (end == 0) {  // Not a conversion: copy the '%' and go on after it.
      out += '%';
      i = percent + 1;
      continue;
    }
    if (spec.conversion == '%') {
      out += '%';
    } else if (next < args.size()) {
      out += convert(spec, args[next++]);
    } else {
      // When no argument is left, the conversion text is copied unchanged, so "%d" with no
      // arguments yields "%d".
      out.append(format.substr(percent, end - percent));
    }
    i = end;
  }
  return out;
}

}  // namespace platform
