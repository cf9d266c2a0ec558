#include "PelkoUtil.h"

#include <pthread.h>
#include <unistd.h>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace pelko {

void PelkoError(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  vprintf(fmt, args);
  va_end(args);
  PelkoFatalExit();
}

void PelkoFatalExit() {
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

int PelkoTextToInt(const char* text) {
  // atoi's reading: an optional sign, then digits up to the first other
  // character; out-of-range values stop at the 32-bit bounds.
  const char* p = text;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  long long value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    if (value > (long long)INT_MAX + 1) value = (long long)INT_MAX + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) value = INT_MAX;
  if (value < INT_MIN) value = INT_MIN;
  return (int)value;
}

double PelkoTextToDbl(const char* text) { return strtod(text, nullptr); }

int PelkoSpawnThread(void* (*entry)(void*), void* arg) {
  pthread_attr_t attr;
  int rc = pthread_attr_init(&attr);
  if (rc != 0) return rc;
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  rc = pthread_create(&thread, &attr, entry, arg);
  pthread_attr_destroy(&attr);
  return rc;
}

}  // namespace pelko
