// RegExPattern: one compiled Perl-compatible expression of a dialing rule,
// with the numbers of the capture groups that hold the country (calling)
// code, the area code and the local number (-1 = none).
//
// Matching follows the answers of the POSIX-style calls with all flags 0:
// the search is unanchored unless the expression begins with "^", the
// subject ends at its first NUL, a group that took no part in the match
// contributes nothing, and every failure of the matcher counts as no match
// (this includes a text that would need more than a million backtracking
// steps or 8 MiB of backtracking memory).
//
// A pattern that was never initialised, was initialised with the empty
// text, or whose text did not compile matches nothing. The class is not
// copyable: it owns its compiled expression.
//
// Threads: after init, isMatch and getPartial may run on one pattern from
// any number of threads at once (match state lives per thread). init must
// not run while another thread uses the pattern.

#ifndef TESSERA_NUMBERS_REGEX_PATTERN_H_
#define TESSERA_NUMBERS_REGEX_PATTERN_H_

#include <cstdint>
#include <string>
#include <string_view>

struct pcre2_real_code_8;

namespace tessera {

class RegExPattern {
 public:
  // Mask bits of getPartial.
  static constexpr int32_t kCountryCodePart = 4;
  static constexpr int32_t kAreaCodePart = 2;
  static constexpr int32_t kLocalNumberPart = 1;

  // A pattern without expression: it matches no text.
  RegExPattern();
  ~RegExPattern();

  RegExPattern(const RegExPattern&) = delete;
  RegExPattern& operator=(const RegExPattern&) = delete;

  // Replaces the expression and the group numbers. The empty text gives a
  // pattern that matches nothing and has no groups; a text that does not
  // compile is kept as the pattern text but never matches.
  void init(std::string_view pattern, int32_t countryCodeGroup,
            int32_t areaCodeGroup, int32_t localNumberGroup);

  // True when the expression matches somewhere in text. The empty text
  // never matches.
  bool isMatch(std::string_view text) const;

  // On a match: out = the groups that mask selects, joined in the fixed
  // order country code (4), area code (2), local number (1), and true.
  // Otherwise out = "" and false. A group numbered -1, beyond the
  // expression's groups, or not set by the match adds nothing.
  bool getPartial(std::string_view text, int32_t mask, std::string& out) const;

  const std::string& getPatternText() const { return patternText_; }
  // False for a pattern without expression and for one that did not compile.
  bool isCompiled() const { return compiled_ != nullptr; }
  int32_t getCountryCodeGroup() const { return countryCodeGroup_; }
  int32_t getAreaCodeGroup() const { return areaCodeGroup_; }
  int32_t getLocalNumberGroup() const { return localNumberGroup_; }

 private:
  void release();

  std::string patternText_;
  pcre2_real_code_8* compiled_ = nullptr;  // null: matches nothing
  uint32_t captureCount_ = 0;
  int32_t countryCodeGroup_ = -1;
  int32_t areaCodeGroup_ = -1;
  int32_t localNumberGroup_ = -1;
};

}  // namespace tessera

#endif  // TESSERA_NUMBERS_REGEX_PATTERN_H_
