// Internal invariants of the matching core, checked in every build.
#ifndef PELKO_ASSERT_H
#define PELKO_ASSERT_H

#include <cstdio>
#include <cstdlib>

// Prints the failed condition with its file, line and function to stderr, then aborts. The
// do/while wrapper makes a use plus semicolon a single statement, so it fits an unbraced if with
// an else.
#define PELKO_ASSERT(cond)                                                     \
  do {                                                                         \
    if (!(cond)) {                                                             \
      fprintf(stderr, "%s:%d: %s: Assertion `%s' failed.\n", __FILE__,         \
              __LINE__, __func__, #cond);                                      \
      abort();                                                                 \
    }                                                                          \
  } while (0)

#endif
