// Showing a component's counterexample DAG: every path as the component's
// states and actions at verbosity level 2, and the actions of the path
// shown last in the counterexample file (Database::CE_FILE).
#ifndef ZORVA_CEDISPLAY_H
#define ZORVA_CEDISPLAY_H

#include <list>

#include "Action.h"
#include "Component.h"
#include "ConcCEDag.h"
#include "L1AbsState.h"

namespace zorva {

// States of a path, not owned; they point into a DAG's labels.
using CEStateList = std::list<const L1AbsState*>;

// Shows every path of dag: an SE-LTL lasso unrolled once more into its
// loop, otherwise each path from node 0 to a leaf in depth-first order.
void DisplayCEDag(const ConcCEDag& dag, const Component& comp);
// Shows the paths below node, after the path given by states and acts;
// both lists come back as they were.
void DisplayCEPaths(const ConcCEDag& dag, int node, CEStateList& states, std::list<Action>& acts,
                    const Component& comp);
// Shows one path and rewrites the counterexample file with its actions.
void DisplayCEPath(const CEStateList& states, const std::list<Action>& acts, const Component& comp);

}  // namespace zorva

#endif
