// The counterexample of a failed check on the level of the composed
// abstract system: nodes labelled with product states (global state times
// the specification's state count plus the specification part), each with
// the one action on the edges that leave it.
#ifndef ZORVA_GLOBALCEDAG_H
#define ZORVA_GLOBALCEDAG_H

#include <set>
#include <vector>

#include "Action.h"
#include "BigInt.h"

namespace zorva {

struct GlobalCEDag {
  std::vector<BigInt> stateLabel;
  std::vector<Action> actLabel;
  std::vector<std::set<int>> trans;
};

}  // namespace zorva

#endif
