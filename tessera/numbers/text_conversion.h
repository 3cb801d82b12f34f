// Text conversion between the engine's 8-bit (UTF-8) and 16-bit strings.
//
// A 16-bit string holds one unsigned 16-bit unit per character; characters
// above U+FFFF keep only the low 16 bits of their code point, and no
// surrogate pairs are made or read. Decoding is lenient (overlong forms and
// any top bits of following bytes are accepted) but bounded: it never reads
// past the end of the text, and a sequence it cannot decode becomes one
// U+FFFD unit, after which decoding goes on at the next byte.
//
// No function here keeps state; every thread may call them.

#ifndef TESSERA_NUMBERS_TEXT_CONVERSION_H_
#define TESSERA_NUMBERS_TEXT_CONVERSION_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace tessera {

// The engine's 16-bit string: unsigned 16-bit code units.
using UString = std::u16string;

// The unit that stands for a sequence that cannot be decoded.
inline constexpr char16_t kReplacementUnit = 0xFFFD;

// Decodes the one UTF-8 sequence that begins text. Returns the number of
// bytes it uses (1 to 4) and stores the unit, or returns -1 and leaves *unit
// unchanged when the sequence is invalid: text is empty, its first byte is
// 0x80..0xBF, fewer following bytes remain in text than the first byte asks
// for, or the unit would be 0xFFFF. Reads nothing outside text.
// REQUIRES: unit != nullptr.
int32_t decodeUtf8Unit(std::string_view text, char16_t* unit);

// Decodes text up to its first NUL byte (or its end); each invalid sequence
// gives kReplacementUnit and decoding resumes one byte further on.
UString decodeUtf8Text(std::string_view text);

// The 16-bit string decoded from the NUL-terminated UTF-8 text; a null
// pointer is the empty text.
UString UTF16_STRING(const char* text);

// The UTF-8 encoding of every unit of text, in order; a unit 0 gives a zero
// byte and units 0xD800..0xDFFF are encoded one by one (three bytes each).
std::string UTF8_STRING(const UString& text);

}  // namespace tessera

#endif  // TESSERA_NUMBERS_TEXT_CONVERSION_H_
