#pragma once

#include <cstdio>
#include <cstdlib>

// What a target leaves behind that an abort would not remove (a scratch
// tree, say): FUZZ_CHECK calls it before aborting, as no exit handler runs.
inline void (*g_fuzzCleanUp)() = nullptr;

// A broken invariant: the expression and line on stderr, then the abort
// that libFuzzer reports with the input.
#define FUZZ_CHECK(condition)                                                              \
  do {                                                                                     \
    if (!(condition)) {                                                                    \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      if (g_fuzzCleanUp != nullptr) g_fuzzCleanUp();                                      \
      std::abort();                                                                        \
    }                                                                                      \
  } while (false)
