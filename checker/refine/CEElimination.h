// Whether a spurious counterexample DAG of a component is impossible in
// the component's abstract implementation states: at some node no state
// fits the label and still leads, through the node's action, into states
// that fit its successors.
#ifndef ZORVA_CEELIMINATION_H
#define ZORVA_CEELIMINATION_H

#include "ConcCEDag.h"
#include "ContLocOrder.h"

namespace zorva {

class ProcManager;

// Whether dag is eliminated with exactly seeds as seed branches. Without
// --cePred the seeds stay installed and the states extracted with them;
// with it the component is untouched and the preconditions of the DAG,
// with the conditions of the branches in seeds only, decide.
bool CanEliminate(ProcManager& pm, const ConstLocPtrSet& seeds, const ConcCEDag& dag);
// Whether dag is eliminated in the component's current states.
bool CanEliminate(const ProcManager& pm, const ConcCEDag& dag);
// The branches whose conditions, carried back along a finite dag, refute
// it, none of them spare; empty when they do not.
ConstLocPtrSet RefutingBranches(ProcManager& pm, const ConcCEDag& dag);
// Adds, at the location of each node of a finite spurious dag, the weakest
// preconditions of the branch conditions that refute it, carried along the
// dag itself however often it runs through a loop; values made up for calls
// are left out. True when some location gained a case.
bool AddPathPredicates(ProcManager& pm, const ConcCEDag& dag);

}  // namespace zorva

#endif
