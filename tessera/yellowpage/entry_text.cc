/*
 * Splits '#'-separated entry texts into fields and reads decimal numbers from them without
 * overflow. EntryField counts '#' marks from the front of the text, and each field is a view into
 * that text. LeadingDecimal and AllDecimal share Accumulate, which pins at UINT64_MAX.
 * AtoiSaturating parses atoi-style into an int64 and clamps the result to the int32 range.
 */
#include "tessera/yellowpage/entry_text.h"

#include <limits>

namespace tessera {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// value * 10 + digit, held at UINT64_MAX once it would pass it.
uint64_t Accumulate(uint64_t value, char digit) {
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  const uint64_t d = static_cast<uint64_t>(digit - '0');
  // Rearranged so the check itself cannot overflow: value 1844674407370955161 with digit 6 exceeds
  // (kMax-6)/10 = 1844674407370955160 and gives kMax, while with digit 5 it passes and yields
  // exactly kMax.
  if (value > (kMax - d) / 10) return kMax;
  return value * 10 + d;
}

}  // namespace

std::string_view EntryField(std::string_view text, int k) {
  if (k < 1) return {};
  size_t start = 0;
  // After k marks, start sits just past the k-th '#': for "key#a#b" and k = 2 the marks are at 3
  // and 5, so start = 6.
  for (int i = 0; i < k; ++i) {
    const size_t mark = text.find('#', start);
    if (mark == std::string_view::npos) return {};
    start = mark + 1;
  }
  const size_t end = text.find('#', start);
  // With no further '#', npos as the length takes the rest of the text.
  return text.substr(start, end == std::string_view::npos ? std::string_view::npos
                                                          : end - start);
}

uint64_t LeadingDecimal(std::string_view text) {
  uint64_t value = 0;
  for (const char c : text) {
    if (!IsDigit(c)) break;
    value = Accumulate(value, c);
  }
  return value;
}

bool AllDecimal(std::string_view text, uint64_t* value) {
  if (text.empty()) return false;
  uint64_t v = 0;
  for (const char c : text) {
    if (!IsDigit(c)) return false;
    v = Accumulate(v, c);
  }
  *value = v;
  return true;
}

int32_t AtoiSaturating(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Magnitudes beyond 2^31 all saturate alike; stop accumulating there.
  constexpr int64_t kLimit = int64_t{1} << 31;
  int64_t magnitude = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    // The remaining digits are still consumed but no longer added, so magnitude stays below about
    // 2^31 * 10 + 9 and never overflows int64.
    if (magnitude < kLimit) magnitude = magnitude * 10 + (text[i] - '0');
  }
  if (negative) {
    // Exactly 2^31 also lands here, which is right because -2147483648 is INT32_MIN itself.
    return magnitude >= kLimit ? std::numeric_limits<int32_t>::min()
                               : static_cast<int32_t>(-magnitude);
  }
  return magnitude > std::numeric_limits<int32_t>::max()
             ? std::numeric_limits<int32_t>::max()
             : static_cast<int32_t>(magnitude);
}

}  // namespace tessera
