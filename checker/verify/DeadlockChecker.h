// Deadlock freedom of the global abstract system.
#ifndef ZORVA_DEADLOCKCHECKER_H
#define ZORVA_DEADLOCKCHECKER_H

#include <vector>

#include "Action.h"
#include "BigInt.h"

namespace zorva {

class DeadlockChecker {
 public:
  DeadlockChecker() = delete;

  // The trace to a deadlocked global state: the states, initial first and
  // deadlocked last, and the actions between them (action k leads from
  // state k to state k + 1).
  static std::vector<BigInt> statePath;
  static std::vector<Action> actPath;
};

}  // namespace zorva

#endif
