// Deadlock freedom of the global abstract system, by breadth-first search.
#ifndef ZORVA_DEADLOCKCHECKER_H
#define ZORVA_DEADLOCKCHECKER_H

#include <set>
#include <vector>

#include "Action.h"
#include "BigInt.h"

namespace zorva {

class DeadlockChecker {
 public:
  DeadlockChecker() = delete;

  // True when no reachable global state is deadlocked; otherwise the path
  // to a deadlocked state reached in the fewest steps is left in statePath
  // and actPath.
  static bool CheckDeadlock();

  // The trace to a deadlocked global state: the states, initial first and
  // deadlocked last, and the actions between them (action k leads from
  // state k to state k + 1).
  static std::vector<BigInt> statePath;
  static std::vector<Action> actPath;
  // The states of the completely expanded layers, and those layers in
  // search order, the initial states first.
  static std::set<BigInt> reached;
  static std::vector<std::set<BigInt>> layers;
};

}  // namespace zorva

#endif
