// Checks of property-list bytes made before libplist reads them.
//
// libplist 2.2 builds, copies and frees trees recursively, without a limit:
// a hostile file nested deeply enough (a few bytes a level in the binary
// form, about fifteen in XML) overflows the stack of whoever reads it. It
// also trusts the binary form's structure: a dictionary key that is not a
// string, or that holds a NUL character, trips an assertion. These checks
// run without recursion.
//
// The binary form is checked object by object, from the top object through
// its references: each marker must be one the format defines, each object's
// bytes must lie between the header and the offset table, each reference
// must name an object of the table and each dictionary key a string without
// NUL characters, no reference may lead back into a container that holds
// it, and no container may lie deeper than maxDepth containers. Shared
// objects are checked once, but libplist copies a shared object for every
// reference to it: the tree it would build may hold at most one node per
// byte of the file and 1,024 more (a valid file has one per reference slot,
// and each slot takes at least a byte).
//
// The check of the binary form also tells whether libplist 2.2 reads every
// string and key as the text written (BinaryPlistText). It does not for
// three kinds of string, which it reads changed without a word:
// - an ASCII string (marker 0x5) holding NUL: read up to the NUL;
// - an ASCII string holding a byte above 0x7F, which the form does not
//   allow (Python's plistlib refuses it): read as those bytes, taken for
//   UTF-8 when they happen to be, and written back as a UTF-16 string;
// - a UTF-16 string (marker 0x6) holding a lone or misordered surrogate:
//   the surrogate is dropped, with every surrogate of a misordered run (a
//   valid pair too), so that a key can even fall onto another key.
// A UTF-16 string holding U+0000 is read as it stands, NUL and all (plist.h
// refuses to write such a text). A list holding one of the three still
// passes the check and may be read, but a document read from it is never
// written back (plist.h).
//
// The XML form is checked by its tags for the nesting only: every element
// that is opened and not closed at once counts one level (elements inside
// comments count too, which only ever errs on the side of refusing).

#ifndef PLATFORM_PLIST_GUARD_H_
#define PLATFORM_PLIST_GUARD_H_

#include <string_view>

namespace platform {

// Whether libplist reads every string and key of a binary list as the text
// written; if not, the first kind of string found that it reads changed.
enum class BinaryPlistText {
  kAsWritten,
  kNulInAscii,     // an ASCII string holding NUL
  kNotAscii,       // an ASCII string holding a byte above 0x7F
  kLoneSurrogate,  // a UTF-16 string holding a lone or misordered surrogate
};
// A short English account of text for a log line ("a string libplist
// reads changed: an ASCII string holding NUL"); empty for kAsWritten.
const char* describeBinaryPlistText(BinaryPlistText text);

// Whether the bytes pass the check of their form. REQUIRES: maxDepth >= 0.
// For a binary list that passes, a given *text receives what its strings
// are read as (it is left alone for one that fails).
bool binaryPlistNestingWithin(std::string_view bytes, int maxDepth,
                              BinaryPlistText* text = nullptr);
bool xmlPlistNestingWithin(std::string_view bytes, int maxDepth);

}  // namespace platform

#endif  // PLATFORM_PLIST_GUARD_H_
