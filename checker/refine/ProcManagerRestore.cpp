// Putting the steps that silent-transition elimination skipped back into a
// component's counterexample DAG.
#include <map>
#include <set>
#include <vector>

#include "ConcCEDag.h"
#include "Database.h"
#include "ProcManager.h"
#include "Util.h"

namespace zorva {

namespace {

// The implementation state of a label; null for labels without one.
const ImplState* ImplOf(const L1AbsState* x) {
  ZORVA_ASSERT(x != nullptr);
  const CL1AbsState* c = dynamic_cast<const CL1AbsState*>(x);
  ZORVA_ASSERT(c != nullptr);
  return c->GetImplState();
}

// Rebuilds one DAG from its old vectors. Each old node is copied once, in
// depth-first order from the root with successors in increasing order;
// its copy is followed by the skipped steps of the transition it took.
class Restorer {
 public:
  Restorer(const ProcManager& pm, const L1StateVec& stateLabel, const std::vector<Action>& actLabel,
           const std::vector<std::set<L2AbsState>>& trans, ConcCEDag& dag)
      : pm(pm), stateLabel(stateLabel), actLabel(actLabel), trans(trans), dag(dag) {}

  // Copies the part below root and returns root's new position.
  int CopyBelow(int root) {
    auto known = oldToNew.find(root);
    if (known != oldToNew.end()) return known->second;
    int result = Copy(root);
    // Frames: an old node, the end of its chain, its next successor.
    struct Frame {
      int old;
      int chainEnd;
      std::set<L2AbsState>::const_iterator next;
    };
    std::vector<Frame> stack;
    stack.push_back({root, chainEnds.at(root), Succs(root).begin()});
    while (!stack.empty()) {
      Frame& top = stack.back();
      if (top.next == Succs(top.old).end()) {
        stack.pop_back();
        continue;
      }
      int j = *top.next++;
      int chainEnd = top.chainEnd;
      auto it = oldToNew.find(j);
      if (it != oldToNew.end()) {
        dag.trans[static_cast<size_t>(chainEnd)].insert(it->second);
        continue;
      }
      int pos = Copy(j);
      dag.trans[static_cast<size_t>(chainEnd)].insert(pos);
      // Invalidates top.
      stack.push_back({j, chainEnds.at(j), Succs(j).begin()});
    }
    return result;
  }

 private:
  const ProcManager& pm;
  const L1StateVec& stateLabel;
  const std::vector<Action>& actLabel;
  const std::vector<std::set<L2AbsState>>& trans;
  ConcCEDag& dag;
  // The new position of each old node copied so far.
  std::map<int, int> oldToNew;
  // The last position of each old node's chain.
  std::map<int, int> chainEnds;

  const std::set<L2AbsState>& Succs(int old) const {
    ZORVA_ASSERT(old >= 0 && static_cast<size_t>(old) < trans.size());
    return trans[static_cast<size_t>(old)];
  }

  // Appends the copy of old and the chain of its skipped steps, without
  // successors past the chain; returns the copy's position.
  int Copy(int old) {
    ZORVA_ASSERT(old >= 0 && static_cast<size_t>(old) < stateLabel.size());
    const size_t o = static_cast<size_t>(old);
    int pos = static_cast<int>(dag.stateLabel.size());
    oldToNew[old] = pos;
    ZORVA_ASSERT(stateLabel[o] != nullptr);
    dag.stateLabel.push_back(stateLabel[o]->Clone());
    dag.trans.emplace_back();
    const Action act = actLabel[o];
    const std::list<std::pair<Action, const ImplState*>>* skipped = FindSkipped(old, act);
    if (skipped != nullptr) {
      for (const auto& step : *skipped) {
        dag.trans.back().insert(static_cast<L2AbsState>(dag.stateLabel.size()));
        dag.stateLabel.push_back(new CL1AbsState(step.second));
        dag.actLabel.push_back(step.first);
        dag.trans.emplace_back();
      }
    }
    dag.actLabel.push_back(act);
    chainEnds[old] = static_cast<int>(dag.stateLabel.size()) - 1;
    return pos;
  }

  // The skipped steps of the transition the DAG took from old, or null
  // when the node is copied as it is.
  const std::list<std::pair<Action, const ImplState*>>* FindSkipped(int old, const Action& act) const {
    if (!pm.IsInAlphabet(act)) return nullptr;
    const ImplState* st = ImplOf(stateLabel[static_cast<size_t>(old)]);
    if (st == nullptr) return nullptr;
    const std::set<L2AbsState>& succs = Succs(old);
    const ImplState* to = nullptr;
    if (!succs.empty()) {
      to = ImplOf(Label(*succs.begin()));
      // One chain serves all successors only when they share one state.
      for (L2AbsState j : succs) ZORVA_ASSERT(ImplOf(Label(j)) == to);
      if (to == nullptr) return nullptr;
    } else if (Database::CONF_TYPE != Database::CONF_DLOCK) {
      ImplStateSet next;
      st->GetSuccsOnAction(act, next);
      ZORVA_ASSERT(!next.empty());
      to = *next.begin();
    } else {
      return nullptr;
    }
    auto it = pm.skipPathMap.find(ImplTrans(st, act, to));
    ZORVA_ASSERT(it != pm.skipPathMap.end());
    return &it->second;
  }

  const L1AbsState* Label(L2AbsState j) const {
    ZORVA_ASSERT(j >= 0 && static_cast<size_t>(j) < stateLabel.size());
    return stateLabel[static_cast<size_t>(j)];
  }
};

}  // namespace

void ProcManager::RestoreSilentTrans(ConcCEDag& concDag) const {
  // The old vectors; the labels change hands and are deleted at the end.
  L1StateVec stateLabel;
  stateLabel.swap(concDag.stateLabel);
  std::vector<Action> actLabel;
  actLabel.swap(concDag.actLabel);
  std::vector<std::set<L2AbsState>> trans;
  trans.swap(concDag.trans);
  if (!stateLabel.empty()) {
    ZORVA_ASSERT(actLabel.size() == stateLabel.size() && trans.size() == stateLabel.size());
    Restorer r(*this, stateLabel, actLabel, trans, concDag);
    const int root = r.CopyBelow(0);
    ZORVA_ASSERT(root == 0);
  }
  for (L1AbsState* s : stateLabel) delete s;
}

}  // namespace zorva
