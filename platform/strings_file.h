// The reader of string tables (".strings" files): the translations of a
// bundle, key -> text.
//
// A table is either a property-list dictionary (XML or binary; entries
// whose value is not a string are skipped) or the text form:
//
//   /* a comment */  // another comment
//   "Local" = "Local call";
//   "(%d marks)" = "(%d marks)";
//   plainWord = "text";          // unquoted words: letters, digits, _$:./-
//   "key alone";                 // the key is its own text
//
// optionally inside one pair of braces. Quoted strings take the escapes \n
// \t \r \a \b \f \v \0 \" \' \\, three octal digits (\101) and \U or \u
// with four hex digits (a UTF-16 unit; two such units of a surrogate pair
// make one character). The text is UTF-16 with a byte-order mark, or
// UTF-8 (with or without one). A later entry replaces an earlier one of the
// same key.
//
// Table files are outside input: anything that is not a table as above
// (a syntax error, invalid encoding, more than kMaxTableBytes) gives no
// table; the reader never reads outside the bytes given.

#ifndef PLATFORM_STRINGS_FILE_H_
#define PLATFORM_STRINGS_FILE_H_

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

using StringsTable = std::map<std::string, std::string, std::less<>>;

inline constexpr size_t kMaxTableBytes = 8u << 20;

// The table held by bytes; nullopt when they hold none.
std::optional<StringsTable> parseStringsTable(std::string_view bytes);

}  // namespace platform

#endif  // PLATFORM_STRINGS_FILE_H_
