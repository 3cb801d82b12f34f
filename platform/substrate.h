// Method replacement, as the loader's substrate offers it to the library.
//
//   static platform::Imp gOriginalSetText;
//   platform::Value hookedSetText(const platform::Id& self, platform::Sel cmd,
//                                 platform::Args args) {
//     platform::Value result = gOriginalSetText(self, cmd, args);
//     ...
//     return result;
//   }
//   MSHookMessageEx(platform::lookUpClass("InCallLCDView"), "setText:",
//                   hookedSetText, &gOriginalSetText);
//
// For a class method pass the metaclass (cls->metaclass()).

#ifndef PLATFORM_SUBSTRATE_H_
#define PLATFORM_SUBSTRATE_H_

#include "platform/runtime.h"

// Replaces the implementation of sel in cls with hook and stores in *old
// the implementation that a message ran before: the class's own, or the
// inherited one (the class then gets a slot of its own). When cls is null
// (a class the process lacks) or implements sel nowhere, or hook is empty,
// nothing is replaced, *old is left empty and a line is logged.
// REQUIRES: old != nullptr.
void MSHookMessageEx(const platform::ClassPtr& cls, platform::Sel sel, platform::Imp hook,
                     platform::Imp* old);

#endif  // PLATFORM_SUBSTRATE_H_
