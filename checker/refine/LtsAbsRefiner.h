// Refinement of one component by splitting abstract states: the
// implementation states recorded for a split leave their abstract state
// for a new one, and the local abstract system is brought up to date in
// place.
#ifndef ZORVA_LTSABSREFINER_H
#define ZORVA_LTSABSREFINER_H

#include <vector>

#include "Component.h"

namespace zorva {

class ProcManager;

class LtsAbsRefiner {
 public:
  // The codes belong to this class alone.
  enum class Result { LTS_ABS_REFINED = 11700, LTS_ABS_NOT_REFINED = 11710 };

  explicit LtsAbsRefiner(ProcManager& comp) : comp(comp) {}

  // Carries out every split recorded in the component at once and empties
  // the record; refined when some abstract state was created.
  Result Run();

  // The abstract states whose successors the last Run recomputed, in
  // order; empty when the transitions were left alone.
  const std::vector<L2AbsState>& Recomputed() const { return recomputed; }

 private:
  ProcManager& comp;
  std::vector<L2AbsState> recomputed;
};

}  // namespace zorva

#endif
