// Test support: binary property lists as other programs write them, for
// tables of cases: some hold a string or key that libplist 2.2 reads changed
// (plist_guard.h), which no update may rewrite; the others read as written
// and update as usual.
//
//   for (const ForeignPlist& p : plistsReadChanged()) {
//     SCOPED_TRACE(p.name);
//     ... write p.bytes, update "mark", expect false and the bytes kept
//   }

#ifndef PLATFORM_TESTING_FOREIGN_PLISTS_H_
#define PLATFORM_TESTING_FOREIGN_PLISTS_H_

#include <string>
#include <utility>
#include <vector>

#include "platform/value.h"

namespace platform_test {

// A binary list of one dictionary whose keys and values are the objects
// given by their bytes (marker and contents), in order. Small lists only:
// one-byte offsets and references.
inline std::string binaryDictionary(
    const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string out = "bplist00";
  const size_t n = entries.size();
  std::vector<size_t> offsets = {out.size()};
  out += static_cast<char>(0xD0 | n);
  for (size_t i = 1; i <= 2 * n; ++i) out += static_cast<char>(i);
  for (const auto& entry : entries) offsets.push_back(out.size()), out += entry.first;
  for (const auto& entry : entries) offsets.push_back(out.size()), out += entry.second;
  const size_t table = out.size();
  for (const size_t offset : offsets) out += static_cast<char>(offset);
  out += std::string(6, '\0') + "\x01\x01";
  out += std::string(7, '\0') + static_cast<char>(offsets.size());
  out += std::string(8, '\0');
  out += std::string(7, '\0') + static_cast<char>(table);
  return out;
}

// {"keep": "k", "odd": "abc\0def"} as Python 3's plistlib writes it
// (plistlib.dumps(..., fmt=plistlib.FMT_BINARY), run once; the bytes are
// kept here): "abc\0def" is ASCII, so it is an ASCII string (marker 0x57).
inline std::string plistlibWithNul() {
  static const unsigned char kBytes[] = {
      0x62, 0x70, 0x6C, 0x69, 0x73, 0x74, 0x30, 0x30, 0xD2, 0x01, 0x02, 0x03, 0x04, 0x54,
      0x6B, 0x65, 0x65, 0x70, 0x53, 0x6F, 0x64, 0x64, 0x51, 0x6B, 0x57, 0x61, 0x62, 0x63,
      0x00, 0x64, 0x65, 0x66, 0x08, 0x0D, 0x12, 0x16, 0x18, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20,
  };
  return std::string(reinterpret_cast<const char*>(kBytes), sizeof kBytes);
}

struct ForeignPlist {
  const char* name;
  std::string bytes;
  // For a list read changed: the part of the reason that the refusal logs
  // (describeBinaryPlistText). For one read as written: the values that an
  // update of another key keeps.
  const char* reason;
  platform::ValueDict values;
};

// Lists holding a string or key that libplist reads changed. plistlib
// cannot write a lone surrogate (its UTF-16 encoder refuses one), so those
// are made by hand, as another writer would lay them out.
inline std::vector<ForeignPlist> plistsReadChanged() {
  using namespace std::string_literals;
  const std::string keep = "\x54keep"s;
  const std::string k = "\x51k"s;
  const char* const kNul = "an ASCII string holding NUL";
  const char* const kHigh = "an ASCII string holding a byte above 0x7F";
  const char* const kLone = "a UTF-16 string holding a lone or misordered surrogate";
  return {
      {"plistlib: odd = abc\\0def", plistlibWithNul(), kNul, {}},
      {"odd = a\\uD800b in UTF-16",
       binaryDictionary({{keep, k}, {"\x53odd"s, "\x63\0a\xD8\x00\0b"s}}), kLone, {}},
      {"key a\\uD800b in UTF-16", binaryDictionary({{keep, k}, {"\x63\0a\xD8\x00\0b"s, "\x51v"s}}),
       kLone, {}},
      // libplist reads the key as "ab", which falls onto the key before it.
      {"key a\\uD800b beside ab", binaryDictionary({{"\x52" "ab"s, "\x51x"s}, {"\x63\0a\xD8\x00\0b"s, "\x51y"s}}),
       kLone, {}},
      {"a lone trail surrogate", binaryDictionary({{keep, k}, {"\x53odd"s, "\x63\0a\xDC\x00\0b"s}}),
       kLone, {}},
      {"a lead surrogate at the end", binaryDictionary({{keep, k}, {"\x53odd"s, "\x62\0a\xD8\x3D"s}}),
       kLone, {}},
      {"a trail before a lead", binaryDictionary({{keep, k}, {"\x53odd"s, "\x62\xDC\x00\xD8\x00"s}}),
       kLone, {}},
      {"two leads before a trail",
       binaryDictionary({{keep, k}, {"\x53odd"s, "\x63\xD8\x3D\xD8\x3D\xDE\x00"s}}), kLone, {}},
      // Bytes the ASCII form does not allow, read as the UTF-8 of U+00E9
      // and written back as a UTF-16 string.
      {"ASCII string C3 A9", binaryDictionary({{keep, k}, {"\x53odd"s, "\x52\xC3\xA9"s}}), kHigh,
       {}},
  };
}

// Lists that libplist reads as written, with their values.
inline std::vector<ForeignPlist> plistsReadAsWritten() {
  using namespace std::string_literals;
  const std::string keep = "\x54keep"s;
  const std::string k = "\x51k"s;
  const std::string emoji = "a\xF0\x9F\x98\x80" "b";  // a U+1F600 b
  return {
      {"plain", binaryDictionary({{keep, k}, {"\x53odd"s, "\x53" "abc"s}}), nullptr,
       {{"keep", platform::Value("k")}, {"odd", platform::Value("abc")}}},
      {"a surrogate pair in UTF-16",
       binaryDictionary({{keep, k}, {"\x55" "emoji"s, "\x64\0a\xD8\x3D\xDE\x00\0b"s}}), nullptr,
       {{"keep", platform::Value("k")}, {"emoji", platform::Value(emoji)}}},
      {"a surrogate pair in a UTF-16 key",
       binaryDictionary({{keep, k}, {"\x64\0a\xD8\x3D\xDE\x00\0b"s, "\x51v"s}}), nullptr,
       {{"keep", platform::Value("k")}, {emoji, platform::Value("v")}}},
  };
}

}  // namespace platform_test

#endif  // PLATFORM_TESTING_FOREIGN_PLISTS_H_
