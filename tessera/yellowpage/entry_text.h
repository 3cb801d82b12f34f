// Reading the texts of city dictionary entries: "key#field1#field2#...".
//
// Every number read from a file saturates instead of overflowing, so a
// hostile run of digits gives the largest value (which later bounds checks
// refuse) rather than undefined behaviour or a wrapped small value.
// Pure functions over string_views; nothing is allocated.

#ifndef TESSERA_YELLOWPAGE_ENTRY_TEXT_H_
#define TESSERA_YELLOWPAGE_ENTRY_TEXT_H_

#include <cstdint>
#include <string_view>

namespace tessera {

// Field k (k >= 1) of an entry text: the text between the k-th and the
// (k+1)-th '#', or up to the end; empty when the text holds fewer than k '#'.
std::string_view EntryField(std::string_view text, int k);

// The leading decimal digits of text as a number (0 without digits),
// saturating at UINT64_MAX.
uint64_t LeadingDecimal(std::string_view text);

// The whole of text read as decimal digits, saturating at UINT64_MAX; false
// (and *value untouched) when text is empty or holds any other character.
bool AllDecimal(std::string_view text, uint64_t* value);

// Reads text as the C library's atoi does (leading white space, an optional
// sign, then digits up to the first other character; 0 without digits), but
// saturates at INT32_MIN / INT32_MAX.
int32_t AtoiSaturating(std::string_view text);

}  // namespace tessera

#endif  // TESSERA_YELLOWPAGE_ENTRY_TEXT_H_
