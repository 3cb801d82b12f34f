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
// The XML form is checked by its tags for the nesting only: every element
// that is opened and not closed at once counts one level (elements inside
// comments count too, which only ever errs on the side of refusing).

#ifndef PLATFORM_PLIST_GUARD_H_
#define PLATFORM_PLIST_GUARD_H_

#include <string_view>

namespace platform {

// Whether the bytes pass the check of their form. REQUIRES: maxDepth >= 0.
bool binaryPlistNestingWithin(std::string_view bytes, int maxDepth);
bool xmlPlistNestingWithin(std::string_view bytes, int maxDepth);

}  // namespace platform

#endif  // PLATFORM_PLIST_GUARD_H_
