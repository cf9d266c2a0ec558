// The counterexample sets of each component, kept by refinement.
#ifndef ZORVA_CEDAGSETS_H
#define ZORVA_CEDAGSETS_H

#include <map>
#include <set>

#include "ConcCEDag.h"
#include "ContLocOrder.h"

namespace zorva {

class ProcManager;

// Spurious counterexamples of the component, each with the branch locations
// recorded for it. Empty at the first call.
std::map<ConcCEDag, ConstLocPtrSet>& SpuriousCeDags(const ProcManager& pm);

// Spurious counterexamples the greedy choice of seed branches handled.
std::set<ConcCEDag>& SeenCeDags(const ProcManager& pm);

}  // namespace zorva

#endif
