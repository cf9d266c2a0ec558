// The broker's one family of internal checks. They guard the broker's own
// invariants, never what a client or a file supplies, and are checked in
// every build: a failure prints file, line, function and condition on
// standard error and ends through the fatal exit.
#ifndef PELKO_ASSERT_H
#define PELKO_ASSERT_H

#include <cstdio>

#include "PelkoUtil.h"

namespace pelko {

#define PELKO_ASSERT(cond)                                                     \
  do {                                                                         \
    if (!(cond)) {                                                             \
      fprintf(stderr, "%s:%d: %s: Assertion `%s' failed.\n", __FILE__,         \
              __LINE__, __func__, #cond);                                      \
      PelkoFatalExit();                                                        \
    }                                                                          \
  } while (0)

}  // namespace pelko

#endif
