// Run-wide timers and counters, and the statistics block printed at exit.
#ifndef ZORVA_STATISTICS_H
#define ZORVA_STATISTICS_H

#include "BigInt.h"
#include "Timer.h"

namespace zorva {

class Statistics {
 public:
  static Timer globalTimer;
  static Timer inputTimer;
  static Timer buchiTimer;
  static Timer modelExtractTimer;
  static Timer verifyTimer;
  static Timer refineTimer;
  static Timer ceGenTimer;
  static Timer ceVerifyTimer;
  static Timer predRefineTimer;
  static Timer ltsRefineTimer;
  static Timer explainUnwindTimer;
  static Timer explainSearchTimer;

  static int elimCombTotal;
  static int elimCombMaxPerCe;
  static int elimCombMaxSize;
  static int triedCombMaxSize;

  static int iterations;
  static int predIterations;
  static int ltsIterations;
  static int seedBranches;
  static BigInt maxStateNum;
  static int tpCalls;
  static int tpCacheHits;
  static int tpCacheStores;
  static int depthIncreaseIterations;
  static int spuriousCheckIterations;

  // Stops every running global timer.
  static void StopTimers();
  // Prints the statistics block at level 1 when --stat is on.
  static void Display();

  // Hooks for the parts of the block that other subsystems own; null until
  // set. specDetails fills the state and transition counts of the
  // specification Database::specName and returns false when it has none.
  // componentDetails prints the "Using %i expressions/predicates" lines of
  // every component.
  static bool (*specDetails)(int& states, int& transitions);
  static void (*componentDetails)();
};

}  // namespace zorva

#endif
