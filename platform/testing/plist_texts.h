// Test support: byte strings that a property list cannot hold as a key or a
// string (isPlistText: not UTF-8, or holding NUL), and texts at the edges of
// UTF-8 that it must hold exactly, for tables of cases.
//
//   for (const PlistTextCase& c : notPlistTexts()) {
//     SCOPED_TRACE(c.name);
//     EXPECT_FALSE(updatePlistValue(path, key, c.bytes));
//   }

#ifndef PLATFORM_TESTING_PLIST_TEXTS_H_
#define PLATFORM_TESTING_PLIST_TEXTS_H_

#include <string>
#include <vector>

namespace platform_test {

struct PlistTextCase {
  const char* name;
  std::string bytes;
};

// Each is refused whole. Appended to a key, "\0other" makes the key that a C
// string reads as the key alone.
inline std::vector<PlistTextCase> notPlistTexts() {
  using namespace std::string_literals;
  return {
      {"NUL inside", "abc\0def"s},
      {"NUL first", "\0other"s},
      {"NUL at the end", "abc\0"s},
      {"lone 0xFF", "\xff"},
      {"0xFF inside", "to\xffken"},
      {"lone continuation byte", "\x80"},
      {"truncated three-byte character", "a\xE4\xB8"},
      {"truncated four-byte character", "\xF0\x9F\x98"},
      {"overlong NUL", "\xC0\x80"},
      {"overlong slash", "\xE0\x80\xAF"},
      {"lone high surrogate", "\xED\xA0\x80"},
      {"lone low surrogate", "\xED\xBF\xBF"},
      {"above U+10FFFF", "\xF4\x90\x80\x80"},
  };
}

// Each is stored and read back as it is (every one is also a text XML 1.0
// carries).
inline std::vector<PlistTextCase> plistTextEdges() {
  return {
      {"empty", ""},
      {"U+0080", "\xC2\x80"},
      {"U+07FF", "\xDF\xBF"},
      {"Chinese", "\xE4\xB8\xAD\xE6\x96\x87"},
      {"U+D7FF, last before the surrogates", "\xED\x9F\xBF"},
      {"U+E000, first after the surrogates", "\xEE\x80\x80"},
      {"U+10000, first four-byte character", "\xF0\x90\x80\x80"},
      {"an emoji", "tok \xF0\x9F\x98\x80"},
      {"U+10FFFF", "\xF4\x8F\xBF\xBF"},
  };
}

}  // namespace platform_test

#endif  // PLATFORM_TESTING_PLIST_TEXTS_H_
