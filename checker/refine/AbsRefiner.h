// What a failed check means with refinement on: global counterexamples are
// built and each component's projection verified; the counterexample is
// real, or one component is refined, or nothing new could be found.
#ifndef ZORVA_ABSREFINER_H
#define ZORVA_ABSREFINER_H

#include "CEDagVerifier.h"
#include "GlobalCEDag.h"

namespace zorva {

class ProcManager;

// The driver's answers.
// kCeUndecided: no counterexample was refuted, and one rests on terms the
// prover does not interpret.
enum class RefineResult {
  kCeValid = 11500,
  kCeInvalidRefined = 11510,
  kCeInvalidNotRefined = 11520,
  kCeUndecided = 11530
};

// The answers of a refiner of one component.
enum class ComponentRefineResult { kRefined, kNotRefined };

// The steps the driver calls; tests replace them.
struct RefinerParts {
  // The next global counterexample; false when there is none.
  bool (*compute)(GlobalCEDagBuilder& builder, GlobalCEDag& out);
  CEDagVerifier::Result (*verify)(ProcManager& pm, const GlobalCEDag& g);
  // Splitting abstract states; null leaves predicates only.
  ComponentRefineResult (*splitStates)(ProcManager& pm);
  ComponentRefineResult (*addPredicates)(ProcManager& pm);
};

class AbsRefiner {
 public:
  AbsRefiner() = delete;
  static RefinerParts DefaultParts();
  static RefineResult Run();
  static RefineResult Run(const RefinerParts& parts);
};

}  // namespace zorva

#endif
