// Value conversions shared by the query-string writer, the XML reader and
// the area-code regions: numbers and booleans to text as printf writes
// them, text to numbers as sscanf reads them, and percent-encoding. None
// fails: text that holds no number converts to 0.

#ifndef TAMARIN_MARSHALLER_VALUE_CONVERSION_H_
#define TAMARIN_MARSHALLER_VALUE_CONVERSION_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace tamarin {

// "%lld": -42 gives "-42".
std::string numeric_to_string(int64_t value);
// "%llu": a negative int64 passed here gives its two's-complement value.
std::string ulonglong_to_string(uint64_t value);
// "%f": always six decimals, in full whatever the length (31.25 gives
// "31.250000").
std::string double_to_string(double value);
// "true" or "false".
std::string boolean_to_string(bool value);

// Every byte other than 0-9, A-Z and a-z becomes "%" and two upper-case
// hex digits ("-", ".", "_", "~" and the space included).
std::string url_encode(std::string_view text);

// The number that sscanf's "%lld" ("%lf", "%llu") reads from the start of
// text (leading white space skipped; the text ends at its first NUL), or 0
// when none can be read. An integer out of range saturates.
int64_t string_to_numeric(const std::string& text);
double string_to_double(const std::string& text);
uint64_t string_to_ulonglong(const std::string& text);

}  // namespace tamarin

#endif  // TAMARIN_MARSHALLER_VALUE_CONVERSION_H_
