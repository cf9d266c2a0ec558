// Wall-clock stopwatch with an accumulated total, in seconds.
#ifndef ZORVA_TIMER_H
#define ZORVA_TIMER_H

namespace zorva {

class Timer {
 public:
  Timer() : start(-1), total(0) {}

  bool IsRunning() const { return start != -1; }
  void Start();
  void Stop();
  double Read() const;
  void Forward(const Timer& other);

  // Seconds since the epoch when started, -1 while stopped.
  double start;
  // Accumulated running time in seconds.
  double total;
};

}  // namespace zorva

#endif
