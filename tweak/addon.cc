// The shared add-on's load-time initialiser: when the loader maps the
// library into a host process, the method replacements are installed.
// It runs after the initialisers of the libraries the add-on links (the
// platform, whose runtime holds the host's classes) and touches nothing
// else: the host layer builds everything further on first use.

#include "tweak/tweak_constructor.h"

namespace {

__attribute__((constructor)) void installReplacementsOnLoad() { tweak::TweakConstructor(); }

}  // namespace
