// One component's view of a failed check: numbered nodes, each with a
// level-1 state of the component and the action it takes there, and the
// successor nodes of each. Node 0 is the root.
#ifndef ZORVA_CONCCEDAG_H
#define ZORVA_CONCCEDAG_H

#include <list>
#include <set>
#include <vector>

#include "Action.h"
#include "Component.h"
#include "L1AbsState.h"

namespace zorva {

class ConcCEDag {
 public:
  ConcCEDag() = default;
  ConcCEDag(const ConcCEDag& o) { *this = o; }
  // Clears, then clones the source's states and copies the rest.
  ConcCEDag& operator=(const ConcCEDag& o);
  ~ConcCEDag() { Clear(); }

  // Deletes the states and empties the three label vectors; the lists and
  // the two numbers stay.
  void Clear();
  // Fewer states first; equal counts by the sequence of locations.
  bool operator<(const ConcCEDag& o) const;
  // Appends the nodes, each after all of its descendants; node 0 last.
  void ComputeTopo(std::vector<L2AbsState>& topo) const;
  // Adds one single-path DAG per distinct path from node 0 to a leaf,
  // keeping the steps on the component's alphabet.
  void ComputePaths(std::set<ConcCEDag>& out, const Component& comp) const;

  // Owned; null only while a labelling runs.
  std::vector<L1AbsState*> stateLabel;
  std::vector<Action> actLabel;
  // Successor node numbers of each node.
  std::vector<std::set<L2AbsState>> trans;
  // Where the loop of a lasso begins; -1 when unset.
  int loopHead = -1;
  // The stem of a lasso, the node before the loop head first.
  std::list<int> stemNodes;
  // The loop of a lasso, the last node first.
  std::list<int> loopNodes;
  // Passes through the loop after which the lasso was found spurious.
  int unwindNum = -1;
};

}  // namespace zorva

#endif
