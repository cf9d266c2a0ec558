/*
 * Gives counterexample DAGs deep copies, an order for use in sets, and a split into single paths.
 * ComputePaths numbers the nodes through ComputeTopo, has the component walk them and turns each
 * path it returns into a chain. States are raw owned pointers, so copies clone them and Clear
 * deletes them.
 */
#include "ConcCEDag.h"


#include "Util.h"

namespace zorva {

ConcCEDag& ConcCEDag::operator=(const ConcCEDag& o) {
  // Without this test Clear would delete the very states about to be cloned.
  if (this == &o) return *this;
  Clear();
  for (const L1AbsState* s : o.stateLabel) stateLabel.push_back(s == nullptr ? nullptr : s->Clone());
  actLabel = o.actLabel;
  trans = o.trans;
  loopHead = o.loopHead;
  stemNodes = o.stemNodes;
  loopNodes = o.loopNodes;
  unwindNum = o.unwindNum;
  return *this;
}

void ConcCEDag::Clear() {
  for (L1AbsState* s : stateLabel) delete s;
  stateLabel.clear();
  actLabel.clear();
  trans.clear();
}

// Actions, edges and loop data take no part, so a set treats DAGs differing only in those as one.
bool ConcCEDag::operator<(const ConcCEDag& o) const {
  if (stateLabel.size() != o.stateLabel.size()) return stateLabel.size() < o.stateLabel.size();
  if (stateLabel.empty()) return false;
  ZORVA_ASSERT(stateLabel[0] != nullptr);
  return stateLabel[0]->VecLess(stateLabel, o.stateLabel);
}

void ConcCEDag::ComputeTopo(std::vector<L2AbsState>& topo) const {
  ZORVA_ASSERT(!trans.empty());
  // Marked when pushed, so back edges end there. Successors {1,2}, {2}, {} give the order 2, 1, 0.
  std::vector<bool> seen(trans.size(), false);
  // Depth first from node 0 with an explicit stack: (node, next successor).
  std::vector<std::pair<L2AbsState, std::set<L2AbsState>::const_iterator>> stack;
  seen[0] = true;
  stack.push_back({0, trans[0].begin()});
  while (!stack.empty()) {
    auto& top = stack.back();
    const std::set<L2AbsState>& succs = trans[static_cast<size_t>(top.first)];
    if (top.second == succs.end()) {
      topo.push_back(top.first);
      stack.pop_back();
      continue;
    }
    // Advanced before the push below, which may reallocate the stack and leave top dangling.
    L2AbsState j = *top.second++;
    ZORVA_ASSERT(j >= 0 && static_cast<size_t>(j) < trans.size());
    if (seen[static_cast<size_t>(j)]) continue;
    seen[static_cast<size_t>(j)] = true;
    stack.push_back({j, trans[static_cast<size_t>(j)].begin()});
  }
  ZORVA_ASSERT(topo.size() == stateLabel.size());
}

void ConcCEDag::ComputePaths(std::set<ConcCEDag>& out, const Component& comp) const {
  std::vector<L2AbsState> topo;
  ComputeTopo(topo);
  std::set<Action> acts;
  comp.GetAlphabet(acts);
  std::vector<int> order(topo.begin(), topo.end());
  CEPathSet paths;
  comp.ComputeCEDagStates(stateLabel, actLabel, trans, order, acts, paths);
  for (CEPath& path : paths) {
    ConcCEDag d;
    for (const auto& step : path) {
      // The size is the number of the node about to be added.
      if (!d.trans.empty()) d.trans.back().insert(static_cast<L2AbsState>(d.trans.size()));
      d.stateLabel.push_back(step.first->Clone());
      d.actLabel.push_back(step.second);
      d.trans.push_back({});
    }
    out.insert(d);
    // The set holds its own clones by now.
    for (auto& step : path) delete step.first;
  }
}

}  // namespace zorva
