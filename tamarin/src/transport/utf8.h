// The UTF-8 test the sender applies to answers before it keeps them as
// text.

#ifndef TAMARIN_TRANSPORT_UTF8_H_
#define TAMARIN_TRANSPORT_UTF8_H_

#include <string_view>

namespace tamarin {

// Whether bytes are well-formed UTF-8: no stray continuation byte, no
// truncated sequence, no overlong form, no surrogate, nothing above
// U+10FFFF. NUL bytes are allowed.
bool is_valid_utf8(std::string_view bytes);

}  // namespace tamarin

#endif  // TAMARIN_TRANSPORT_UTF8_H_
