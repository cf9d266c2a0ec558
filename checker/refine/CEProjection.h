// Projection of a global counterexample onto one component: the action
// the component takes at each node and one of its level-1 states per node,
// such that the states form a run of the component. Without LTS
// abstraction every node gets the representative of its level-2 state;
// with it, a run is searched through the level-2 states' members, and
// when none exists the states to split are recorded in the component.
#ifndef ZORVA_CEPROJECTION_H
#define ZORVA_CEPROJECTION_H

#include "Component.h"
#include "ConcCEDag.h"
#include "GlobalCEDag.h"

namespace zorva {

// Outcome of labelling a lasso.
enum class LabelResult {
  // Every node has a state.
  LABEL_OK = 11800,
  // No lasso found; a split of a level-2 state was recorded.
  LABEL_INVALID = 11810,
  // No lasso found and nothing recorded.
  LABEL_UNDECIDED = 11820,
};

// The component's level-2 state at node i of g.
L2AbsState CompStateAt(const GlobalCEDag& g, size_t i, const Component& comp);

// Fills out (emptied first) with g's shape and the component's action at
// each node; no states. For a deadlock trace every action node must have a
// successor, and the deadlocked last node gets the component's epsilon
// action. A leaf's action is projected towards its least global successor
// on it; a leaf without action keeps the empty action.
void ProjectCEActions(const GlobalCEDag& g, const Component& comp, bool deadlock,
                      ConcCEDag& out);

// Labels every node of out (shaped by ProjectCEActions from g) with a
// clone of the representative of its level-2 state.
void ComputeStateLabelRep(const GlobalCEDag& g, const Component& comp, ConcCEDag& out);

// Simulation and reachability counterexamples (acyclic). False when LTS
// abstraction is on and no run exists; splits may then be recorded in
// comp, and out has no states.
bool ComputeStateLabelFsp(const GlobalCEDag& g, Component& comp, ConcCEDag& out);

// Deadlock traces: the last node must be a state of the component that
// refuses what its level-2 state refuses.
bool ComputeStateLabelDeadlock(const GlobalCEDag& g, Component& comp, ConcCEDag& out);

// Lassos: nodes 0..n-1 in path order, the last one leading back to the loop
// head. Without a loop this is ComputeStateLabelFsp. With LTS abstraction
// the DAG is rebuilt as the concrete lasso found, a chain with one back
// edge; a success clears the component's recorded splits. loopHead is the
// global loop head.
LabelResult ComputeStateLabelLtl(const GlobalCEDag& g, Component& comp, ConcCEDag& out);

}  // namespace zorva

#endif
