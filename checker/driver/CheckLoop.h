// The counterexample-guided abstraction-refinement loop.
#ifndef ZORVA_CHECKLOOP_H
#define ZORVA_CHECKLOOP_H

#include "AbsRefiner.h"
#include "CEGen.h"

namespace zorva {

// How a check ended: the relation holds, a counterexample was shown real,
// or neither could be shown.
enum class Verdict { kHolds, kViolated, kUndecided };

// The phases that an iteration calls; tests replace them.
struct LoopPhases {
  bool (*extract)();
  // True when the relation holds.
  bool (*check)();
  // Null until refinement exists: a failed check with --cegar then ends
  // undecided.
  RefineResult (*refine)();
  // Without refinement: shows one counterexample and tests it.
  CEGenResult (*generate)();
};

// The phases for the chosen check kind.
LoopPhases DefaultPhases();

// Refuses check kinds and mechanisms that have no path before anything is
// extracted.
void RefuseUnsupportedChecks();

// One iteration: extract, count, check, and refine on failure. True when
// the abstraction was refined and another iteration is due.
bool CegarCore(const LoopPhases& phases, Verdict& verdict);

// The whole loop, one run per numbered check under --invalidPtr and
// --assert; the verdict over all checks run.
Verdict CegarLoop(const LoopPhases& phases);

}  // namespace zorva

#endif
