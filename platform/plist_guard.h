// A check of property-list bytes made before libplist reads them.
//
// libplist 2.2 builds, copies and frees trees recursively, without a limit:
// a hostile file nested deeply enough (a few bytes a level in the binary
// form, about fifteen in XML) overflows the stack of whoever reads it. This
// check walks the nesting of the bytes without recursion and answers
// whether no container lies deeper than maxDepth containers.
//
// The binary form is checked object by object through its offset table: a
// table, trailer or reference that points outside the bytes, a reference
// cycle, or a walk longer than a budget proportional to the size (shared
// containers expanded many times over) fails the check. The XML form is
// checked by its tags: every element that is opened and not closed at once
// counts one level (so elements inside comments count too, which only ever
// errs on the side of refusing).

#ifndef PLATFORM_PLIST_GUARD_H_
#define PLATFORM_PLIST_GUARD_H_

#include <string_view>

namespace platform {

// REQUIRES: maxDepth >= 0.
bool binaryPlistNestingWithin(std::string_view bytes, int maxDepth);
bool xmlPlistNestingWithin(std::string_view bytes, int maxDepth);

}  // namespace platform

#endif  // PLATFORM_PLIST_GUARD_H_
