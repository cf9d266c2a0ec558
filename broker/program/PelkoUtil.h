// The broker's small helpers: the fatal exit, progress messages, reading
// number texts and starting threads.
#ifndef PELKO_UTIL_H
#define PELKO_UTIL_H

namespace pelko {

// Prints the message on standard output and ends the process with status 1.
[[noreturn]] void PelkoError(const char* fmt, ...)
    __attribute__((format(printf, 1, 2)));

// The end of every fatal path: flushes all output and leaves with status 1
// without running static destructors.
[[noreturn]] void PelkoFatalExit();

// Prints the message on standard output and flushes it.
void PelkoMessage(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Text to number as atoi / atof read it; integers saturate to 32 bits.
int PelkoTextToInt(const char* text);
double PelkoTextToDbl(const char* text);

// Starts one detached thread; the result of pthread_create.
int PelkoSpawnThread(void* (*entry)(void*), void* arg);

}  // namespace pelko

#endif
