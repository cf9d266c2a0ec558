/*
 * Adds up wall-clock seconds over pairs of Start and Stop, with -1 in start as the mark of a
 * stopped timer; misuse ends the program.
 */
#include "Timer.h"

#include <sys/time.h>

#include "Util.h"

namespace zorva {

namespace {
bool Now(double& t) {
  struct timeval tv;
  if (gettimeofday(&tv, nullptr) != 0) return false;
  t = tv.tv_sec + tv.tv_usec / 1000000.0;
  return true;
}
}  // namespace

void Timer::Start() {
  if (IsRunning()) Util::Error("ERROR: trying to start a running timer ...\n");
  double now;
  if (!Now(now))
    Util::Error("ERROR: could not get current time for starting timer ...\n");
  start = now;
}

void Timer::Stop() {
  ZORVA_ASSERT(IsRunning());
  double now;
  if (!Now(now))
    Util::Error("ERROR: could not get current time for stopping timer ...\n");
  // Started at 10.0 and stopped at 12.5, the timer gains 2.5 on top of earlier runs.
  total += now - start;
  start = -1;
}

double Timer::Read() const {
  if (IsRunning()) Util::Error("ERROR: trying to read a running timer ...\n");
  return total;
}

// The other timer keeps its total, so forwarding it twice counts its time twice.
void Timer::Forward(const Timer& other) {
  if (other.IsRunning())
    Util::Error("ERROR: trying to forward by a running timer ...\n");
  if (IsRunning()) Util::Error("ERROR: trying to forward a running timer ...\n");
  total += other.total;
}

}  // namespace zorva
