#ifndef ZORVA_NODEASSERT_H
#define ZORVA_NODEASSERT_H

#include <cstdio>
#include <cstdlib>

// Internal invariant check that stays on in every build type: names the
// source file, the line and the function, then aborts.
#define ZASSERT(cond)                                                        \
  do {                                                                       \
    if (!(cond)) {                                                           \
      std::fflush(stdout);                                                   \
      std::fprintf(stderr, "%s:%d: %s: Assertion `%s' failed.\n", __FILE__,  \
                   __LINE__, __func__, #cond);                               \
      std::abort();                                                          \
    }                                                                        \
  } while (0)

#endif
