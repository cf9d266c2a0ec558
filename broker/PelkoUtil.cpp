#include "PelkoUtil.h"

#include <cstdarg>
#include <cstdio>
#include <unistd.h>

void PelkoError(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  vprintf(fmt, args);
  va_end(args);
  // Other threads keep running until the process is gone, so static
  // destructors must not run under them: flush and leave at once.
  fflush(nullptr);
  _exit(1);
}

void PelkoMessage(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  vprintf(fmt, args);
  va_end(args);
  fflush(stdout);
}
