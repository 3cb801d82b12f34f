// Assertion failures: print the expression and the source unit, then stop.

#include <cstdio>
#include <cstdlib>

#include "lexon_internal.h"

void lx_assert_fail(const char* expr, const char* unit) {
  std::fprintf(stderr, "%s: Assertion `%s' failed.\n", unit, expr);
  std::fflush(stderr);
  std::abort();
}
