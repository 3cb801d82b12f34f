#include "tessera/numbers/regex_pattern.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace tessera {

namespace {

// One match-data block per thread, grown to the largest group count seen,
// so concurrent matches on one compiled pattern never share match state.
class ThreadMatchData {
 public:
  ThreadMatchData() = default;
  ThreadMatchData(const ThreadMatchData&) = delete;
  ThreadMatchData& operator=(const ThreadMatchData&) = delete;
  ~ThreadMatchData() { pcre2_match_data_free(data_); }

  // A block of at least pairs offset pairs, or null when none can be made.
  pcre2_match_data* get(uint32_t pairs) {
    if (data_ == nullptr || pairs > capacity_) {
      pcre2_match_data_free(data_);
      capacity_ = pairs < kMinPairs ? kMinPairs : pairs;
      data_ = pcre2_match_data_create(capacity_, nullptr);
      if (data_ == nullptr) capacity_ = 0;
    }
    return data_;
  }

 private:
  static constexpr uint32_t kMinPairs = 16;
  pcre2_match_data* data_ = nullptr;
  uint32_t capacity_ = 0;
};

thread_local ThreadMatchData tMatchData;

// Limits shared by every match (a match context is only read while
// matching). Numbers are short; a text that needs more backtracking or
// memory than this is answered as no match, in bounded time and space.
constexpr uint32_t kMatchLimit = 1000000;
constexpr uint32_t kHeapLimitKiB = 8 * 1024;

pcre2_match_context* matchContext() {
  static pcre2_match_context* const context = [] {
    pcre2_match_context* c = pcre2_match_context_create(nullptr);
    if (c != nullptr) {
      pcre2_set_match_limit(c, kMatchLimit);
      pcre2_set_heap_limit(c, kHeapLimitKiB);
    }
    return c;
  }();
  return context;
}

// Runs code on text (cut at its first NUL). Returns the matcher's result:
// > 0 on a match (one more than the highest group set), < 0 otherwise.
int runMatch(const pcre2_code* code, std::string_view text,
             pcre2_match_data* matchData) {
  const size_t end = text.find('\0');
  const size_t length = end == std::string_view::npos ? text.size() : end;
  const auto subject = reinterpret_cast<PCRE2_SPTR>(text.data());
  pcre2_match_context* context = matchContext();
  int rc = pcre2_match(code, subject, length, 0, 0, matchData, context);
  if (rc == PCRE2_ERROR_JIT_STACKLIMIT || rc == PCRE2_ERROR_JIT_BADOPTION) {
    // The JIT could not finish this match; the interpreter keeps its
    // backtracking state on the heap and may.
    rc = pcre2_match(code, subject, length, 0, PCRE2_NO_JIT, matchData,
                     context);
  }
  return rc;
}

}  // namespace

RegExPattern::RegExPattern() = default;

RegExPattern::~RegExPattern() { release(); }

void RegExPattern::release() {
  pcre2_code_free(compiled_);
  compiled_ = nullptr;
  captureCount_ = 0;
}

void RegExPattern::init(std::string_view pattern, int32_t countryCodeGroup,
                        int32_t areaCodeGroup, int32_t localNumberGroup) {
  patternText_.assign(pattern);
  release();
  if (pattern.empty()) {
    countryCodeGroup_ = areaCodeGroup_ = localNumberGroup_ = -1;
    return;
  }
  countryCodeGroup_ = countryCodeGroup;
  areaCodeGroup_ = areaCodeGroup;
  localNumberGroup_ = localNumberGroup;

  int errorCode = 0;
  PCRE2_SIZE errorOffset = 0;
  pcre2_code* code =
      pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()),
                    pattern.size(), 0, &errorCode, &errorOffset, nullptr);
  if (code == nullptr) return;  // remembered as not compiled: never matches
  uint32_t captures = 0;
  pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &captures);
  // Without JIT support the interpreter answers the same.
  pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
  compiled_ = code;
  captureCount_ = captures;
}

bool RegExPattern::isMatch(std::string_view text) const {
  if (text.empty() || compiled_ == nullptr) return false;
  pcre2_match_data* matchData = tMatchData.get(captureCount_ + 1);
  if (matchData == nullptr) return false;
  return runMatch(compiled_, text, matchData) >= 0;
}

bool RegExPattern::getPartial(std::string_view text, int32_t mask,
                              std::string& out) const {
  out.clear();
  if (text.empty() || compiled_ == nullptr) return false;
  pcre2_match_data* matchData = tMatchData.get(captureCount_ + 1);
  if (matchData == nullptr) return false;
  const int rc = runMatch(compiled_, text, matchData);
  if (rc < 0) return false;

  // Groups at or above setCount took no part in the match; their offsets
  // in the block are stale.
  const uint32_t setCount =
      rc == 0 ? pcre2_get_ovector_count(matchData) : static_cast<uint32_t>(rc);
  const PCRE2_SIZE* offsets = pcre2_get_ovector_pointer(matchData);
  auto append = [&](int32_t group) {
    if (group < 0 || static_cast<uint32_t>(group) >= setCount) return;
    const PCRE2_SIZE start = offsets[2 * group];
    const PCRE2_SIZE end = offsets[2 * group + 1];
    if (start == PCRE2_UNSET || end == PCRE2_UNSET || end < start) return;
    out.append(text.data() + start, end - start);
  };
  if (mask & kCountryCodePart) append(countryCodeGroup_);
  if (mask & kAreaCodePart) append(areaCodeGroup_);
  if (mask & kLocalNumberPart) append(localNumberGroup_);
  return true;
}

}  // namespace tessera
