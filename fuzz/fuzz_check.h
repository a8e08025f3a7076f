#pragma once

#include <cstdio>
#include <cstdlib>

// A broken invariant: the expression and line on stderr, then the abort
// that libFuzzer reports with the input.
#define FUZZ_CHECK(condition)                                                              \
  do {                                                                                     \
    if (!(condition)) {                                                                    \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                        \
    }                                                                                      \
  } while (false)
