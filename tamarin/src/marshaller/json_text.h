// The service's JSON text rules for strings and numbers, which differ from
// jsoncpp's own writer.

#ifndef TAMARIN_MARSHALLER_JSON_TEXT_H_
#define TAMARIN_MARSHALLER_JSON_TEXT_H_

#include <string>
#include <string_view>

namespace tamarin {

// Appends s as a quoted JSON string. The text ends at the first NUL byte or
// the first byte pair C0 80, whichever comes first. '"' and '\' are escaped
// with a backslash; backspace, form feed, line feed, carriage return and
// tab as \b \f \n \r \t; other bytes 0x01-0x1F as \u00XX (upper-case hex);
// every other byte, "/" and UTF-8 included, passes unchanged.
void append_json_string(std::string& out, std::string_view s);

// Appends v as printf's "%#.16g" gives it, then, when the text has a point
// and no exponent, without the zeros ending its fraction and without a
// point left last: 1234, 12.5, 0.3333333333333333, 1.000000000000000e+16.
// A NaN or an infinity, which JSON cannot hold, is written as null.
void append_json_number(std::string& out, double v);

}  // namespace tamarin

#endif  // TAMARIN_MARSHALLER_JSON_TEXT_H_
