// Marks the plain C functions that a library of the package exports.
//
// Libraries build with hidden visibility, so a function belongs to a library's
// interface only when its declaration carries TWL_EXPORT; everything else stays
// inside the module. Pure macro, no state.
#pragma once

#if defined(__GNUC__) || defined(__clang__)
#define TWL_EXPORT __attribute__((visibility("default")))
#else
#define TWL_EXPORT
#endif
