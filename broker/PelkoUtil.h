// The broker's two output functions: a fatal exit and a progress message.
#ifndef PELKO_UTIL_H
#define PELKO_UTIL_H

// Prints the message on standard output and ends the process with status 1.
[[noreturn]] void PelkoError(const char* fmt, ...)
    __attribute__((format(printf, 1, 2)));

// Prints the message on standard output and flushes it.
void PelkoMessage(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

#endif
