// The tokenizer of the bigram search index: a search string cut into
// two-unit tokens, and the token alphabets that decide which tokens get a
// bigram code.
//
// A source is a 16-bit string that ends at its end or at its first unit 0.
// Its words are the runs of units other than the space (U+0020); a run of
// spaces is one separator, and spaces before the first and after the last
// word separate nothing. The tokens, in order:
//   1. "$" and the first unit of the source (the start token);
//   2. for each further unit u: (the unit before u, spaces skipped, u), so a
//      pair spans a separator;
//   3. just before that pair for the first unit f of each word after the
//      first: (first unit of the previous word, f), pairs of word initials;
//   4. with wrap, one token closing the ring: (first unit of the last word,
//      first unit of the source) for two or more words, (last unit, first
//      unit) for one word of two or more units.
// So "ab cd" gives $a ab ac bc cd ca with wrap, and "abc" gives $a ab bc ca.
// Every token is two units and none holds a space.
//
// A token list has room for capacity / 3 tokens: written as text, tokens
// take two units each and are separated by single spaces, and that text and
// its terminating 0 fit in capacity units.
//
// Nothing here keeps state; every thread may call it.

#ifndef TESSERA_CONTACTS_BIGRAM_TOKENIZER_H_
#define TESSERA_CONTACTS_BIGRAM_TOKENIZER_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tessera/numbers/text_conversion.h"

namespace tessera {

// A token: two 16-bit units.
struct Bigram {
  char16_t first;
  char16_t second;

  friend bool operator==(const Bigram&, const Bigram&) = default;
};

// The unit of the start token.
inline constexpr char16_t kStartUnit = u'$';

// Units of output text per token (two units and a separator or the
// terminator).
inline constexpr size_t kUnitsPerToken = 3;

// Capacities (in units of token text) of the two uses of the tokenizer.
inline constexpr size_t kInsertTokenCapacity = 5000;
inline constexpr size_t kQueryTokenCapacity = 1000;

// A token alphabet: the units that have a position, and so give a token
// made of two of them a bigram code below denseSize().
class TokenAlphabet {
 public:
  // Alphabet 0: "abcdefghijklmnopqrstuvwxyz1234567890$ " (38 units);
  // alphabet 1: "abcdefghijklmnopqrstuvwxyz1234567890-;,./*#$ " (45).
  // Any other selector gives alphabet 0.
  static const TokenAlphabet& get(int selector);

  // The selector of this alphabet (0 or 1).
  int selector() const { return selector_; }
  std::string_view text() const { return text_; }
  int size() const { return static_cast<int>(text_.size()); }
  // size * size + 1 (1445 or 2026): every bigram code is below it.
  int denseSize() const { return size() * size() + 1; }
  // The highest unit of the alphabet ('z').
  int maxAlphabetChar() const { return kMaxChar; }
  // The unit's place in the text, or -1 (every unit above 'z').
  int position(char16_t unit) const {
    return unit <= kMaxChar ? charIndex_[unit] : -1;
  }
  // position(first) * size + position(second), or -1 when a unit has no
  // position.
  int code(Bigram token) const {
    const int a = position(token.first);
    const int b = position(token.second);
    return a < 0 || b < 0 ? -1 : a * size() + b;
  }

 private:
  static constexpr int kMaxChar = 'z';
  constexpr TokenAlphabet(int selector, std::string_view text);

  int selector_;
  std::string_view text_;
  std::array<int8_t, kMaxChar + 1> charIndex_{};
};

// Calls emit(Bigram) for each token of source in order (see the header),
// at most maxTokens times; emit answers false to stop early. Answers the
// number of tokens emitted; *cut (when not null) is set when the tokens
// did not all fit in maxTokens, else cleared.
template <typename Emit>
size_t forEachBigram(std::u16string_view source, bool wrap, size_t maxTokens, Emit&& emit,
                     bool* cut = nullptr);

// Writes the tokens of source to *output as text, tokens separated by single
// spaces; the text and a terminating 0 fit in capacity units (see the
// header). Answers false when source has no token or the tokens were cut,
// else true.
// REQUIRES: output != nullptr.
bool bigramWordBreak_u16char(std::u16string_view source, UString* output, size_t capacity,
                             bool wrap);

// The length of the token of text that starts at position: the units up to
// the next space or the end of text (0 at a space or past the end).
size_t getNextToken_u16char(std::u16string_view text, size_t position);

// ---------------------------------------------------------------------------

constexpr TokenAlphabet::TokenAlphabet(int selector, std::string_view text)
    : selector_(selector), text_(text) {
  for (auto& entry : charIndex_) entry = -1;
  for (size_t i = 0; i < text.size(); ++i) {
    charIndex_[static_cast<unsigned char>(text[i])] = static_cast<int8_t>(i);
  }
}

template <typename Emit>
size_t forEachBigram(std::u16string_view source, bool wrap, size_t maxTokens, Emit&& emit,
                     bool* cut) {
  size_t count = 0;
  bool stopped = false;
  bool full = false;
  auto put = [&](char16_t first, char16_t second) {
    if (count == maxTokens) {
      full = true;
      return false;
    }
    ++count;
    if (!emit(Bigram{first, second})) stopped = true;
    return !stopped;
  };

  char16_t sourceFirst = 0;  // first unit of the source
  char16_t wordFirst = 0;    // first unit of the current word
  char16_t previous = 0;     // last unit met, spaces skipped
  size_t units = 0;          // units met, spaces skipped
  bool separated = false;    // a space since the last unit
  bool manyWords = false;
  bool going = true;
  for (const char16_t unit : source) {
    if (unit == 0) break;
    if (unit == u' ') {
      separated = units > 0;
      continue;
    }
    if (units++ == 0) {
      sourceFirst = wordFirst = previous = unit;
      going = put(kStartUnit, unit);
    } else {
      if (separated) {
        going = put(wordFirst, unit);
        wordFirst = unit;
        manyWords = true;
        separated = false;
      }
      if (going) going = put(previous, unit);
      previous = unit;
    }
    if (!going) break;
  }
  if (going && wrap) {
    if (manyWords) {
      put(wordFirst, sourceFirst);
    } else if (units >= 2) {
      put(previous, sourceFirst);
    }
  }
  if (cut != nullptr) *cut = full && !stopped;
  return count;
}

}  // namespace tessera

#endif  // TESSERA_CONTACTS_BIGRAM_TOKENIZER_H_
