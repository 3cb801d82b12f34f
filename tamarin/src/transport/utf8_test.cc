#include "transport/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace tamarin {
namespace {

TEST(Utf8, WellFormedAndMalformedSequences) {
  const struct {
    std::string bytes;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain ascii {\"a\":1}", true},
      {std::string("nul\0inside", 10), true},
      {"\xC2\x80 \xDF\xBF", true},                 // two-byte bounds
      {"\xE0\xA0\x80 \xED\x9F\xBF \xEE\x80\x80", true},  // around the surrogates
      {"\xE4\xB8\xAD\xE6\x96\x87", true},          // ideographs
      {"\xF0\x90\x80\x80 \xF4\x8F\xBF\xBF", true},  // U+10000, U+10FFFF
      {"\x80", false},                              // stray continuation
      {"\xC0\x80", false},                          // overlong NUL
      {"\xC1\xBF", false},                          // overlong
      {"\xE0\x9F\xBF", false},                      // overlong three-byte
      {"\xED\xA0\x80", false},                      // surrogate
      {"\xF0\x8F\xBF\xBF", false},                  // overlong four-byte
      {"\xF4\x90\x80\x80", false},                  // above U+10FFFF
      {"\xF5\x80\x80\x80", false},
      {"\xFF\xFE", false},
      {"ok\xE4\xB8", false},                        // cut at the end
      {"\xE4\x41\xAD", false},                      // bad continuation
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
  }
}

}  // namespace
}  // namespace tamarin
