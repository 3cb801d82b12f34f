/*
 * Turns the tokens that forEachBigram yields into space-separated text and measures tokens inside
 * such text. TokenAlphabet::get serves the two fixed alphabets from one constant table.
 */
#include "tessera/contacts/bigram_tokenizer.h"

namespace tessera {

const TokenAlphabet& TokenAlphabet::get(int selector) {
  // The table is a constexpr local built at compile time, so the references get hands out stay
  // valid for the whole run.
  static constexpr TokenAlphabet kAlphabets[] = {
      TokenAlphabet(0, "abcdefghijklmnopqrstuvwxyz1234567890$ "),
      TokenAlphabet(1, "abcdefghijklmnopqrstuvwxyz1234567890-;,./*#$ "),
  };
  return kAlphabets[selector == 1 ? 1 : 0];
}

bool bigramWordBreak_u16char(std::u16string_view source, UString* output, size_t capacity,
                             bool wrap) {
  output->clear();
  bool cut = false;
  // Room is capacity / 3 tokens: capacity 12 gives 4 tokens, and "$a ab bc cd" is 11 units plus
  // the terminator; capacity 2 gives no room at all.
  const size_t count = forEachBigram(
      source, wrap, capacity / kUnitsPerToken,
      [output](Bigram token) {
        if (!output->empty()) output->push_back(u' ');
        output->push_back(token.first);
        output->push_back(token.second);
        return true;
      },
      &cut);
  // A cut still leaves in output the tokens that fit, so the answer is false while the output is
  // not empty.
  return count > 0 && !cut;
}

size_t getNextToken_u16char(std::u16string_view text, size_t position) {
  size_t end = position;
  while (end < text.size() && text[end] != u' ') ++end;
  // A position at a space, at the end or past the end gives 0, because end never moves past
  // position.
  return end - position;
}

}  // namespace tessera
