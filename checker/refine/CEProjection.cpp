#include "CEProjection.h"

#include <map>
#include <set>
#include <vector>

#include "Database.h"
#include "GlobalAbsLts.h"
#include "Util.h"

namespace zorva {

namespace {

bool IsEmpty(const L1StSet& s) { return !s.all && s.states.empty(); }

BigInt GlobalAt(const GlobalCEDag& g, size_t i) {
  return g.stateLabel[i] / BigInt(static_cast<long>(Database::GetSpecStateNum()));
}

L1StSet Singleton(const Component& comp, const L1AbsState& x) {
  L1StatePtrSet in{const_cast<L1AbsState*>(&x)};
  L1StSet out;
  comp.MakeL1StSet(in, out);
  return out;
}

bool SameState(const Component& comp, const L1AbsState& a, const L1AbsState& b) {
  return comp.L1StSetContains(Singleton(comp, a), b);
}

std::vector<L2AbsState> CompStates(const GlobalCEDag& g, const Component& comp) {
  std::vector<L2AbsState> res;
  for (size_t i = 0; i < g.stateLabel.size(); ++i) res.push_back(CompStateAt(g, i, comp));
  return res;
}

bool HasCompAct(const ConcCEDag& d, size_t i, const std::set<Action>& acts) {
  return i < d.actLabel.size() && acts.count(d.actLabel[i]) != 0;
}

// From the leaves up: sets[i] becomes the states of node i's level-2 state
// that can move, on the node's action, into the sets of all its
// successors. On an empty set, the successors' sets are recorded as splits
// and the pass fails.
bool BackwardPass(Component& comp, std::vector<L2AbsState>::const_iterator begin,
                  std::vector<L2AbsState>::const_iterator end, const std::set<Action>& acts,
                  const std::vector<L2AbsState>& l2, const ConcCEDag& d,
                  std::vector<L1StSet>& sets) {
  for (auto it = begin; it != end; ++it) {
    size_t i = static_cast<size_t>(*it);
    comp.SetToAllL1AbsStates(sets[i]);
    for (L2AbsState j : d.trans[i]) comp.IntersectL1StSet(sets[i], sets[static_cast<size_t>(j)]);
    if (HasCompAct(d, i, acts)) sets[i] = comp.GetL1AbsPredsOnAction(sets[i], d.actLabel[i]);
    sets[i] = comp.RestrictToL2AbsState(sets[i], l2[i]);
    if (!IsEmpty(sets[i])) continue;
    for (L2AbsState j : d.trans[i])
      comp.AddL2AbsSplit(l2[static_cast<size_t>(j)], sets[static_cast<size_t>(j)]);
    return false;
  }
  return true;
}

// init becomes the initial states in sets[0]; when there are none, sets[0]
// is recorded as a split of the root's level-2 state.
bool RootCheck(Component& comp, const std::vector<L2AbsState>& l2,
               const std::vector<L1StSet>& sets, L1StSet& init) {
  comp.GetL1AbsInit(init);
  comp.IntersectL1StSet(init, sets[0]);
  if (!IsEmpty(init)) return true;
  comp.AddL2AbsSplit(l2[0], sets[0]);
  return false;
}

// From the root down: each node's state is the one its predecessor chose,
// and the node chooses one state, reachable on its action and in the sets
// of all its successors, for all its successors. A successor that an
// earlier predecessor labelled keeps its state, which this node must then
// reach; otherwise the labelling fails, with no state and nothing
// recorded.
bool ForwardPass(const Component& comp, const std::vector<L2AbsState>& topo,
                 const std::set<Action>& acts, const std::vector<L1StSet>& sets,
                 const L1StSet& init, ConcCEDag& d) {
  std::vector<L1AbsState*> chosen(d.trans.size(), nullptr);
  chosen[0] = comp.PickL1AbsState(init);
  bool ok = true;
  for (auto it = topo.rbegin(); ok && it != topo.rend(); ++it) {
    size_t i = static_cast<size_t>(*it);
    ZORVA_ASSERT(chosen[i] != nullptr);
    d.stateLabel[i] = chosen[i]->Clone();
    const std::set<L2AbsState>& succs = d.trans[i];
    if (succs.empty()) continue;
    L1StSet cur = Singleton(comp, *chosen[i]);
    if (HasCompAct(d, i, acts)) cur = comp.ComputeL1AbsSuccsOnAction(cur, d.actLabel[i]);
    for (L2AbsState j : succs) comp.IntersectL1StSet(cur, sets[static_cast<size_t>(j)]);
    // The backward pass left every state of sets[i] a way on.
    ZORVA_ASSERT(!IsEmpty(cur));
    const L1AbsState* earlier = nullptr;
    for (L2AbsState j : succs) {
      const L1AbsState* c = chosen[static_cast<size_t>(j)];
      if (c == nullptr) continue;
      if (earlier == nullptr)
        earlier = c;
      else if (!SameState(comp, *earlier, *c))
        ok = false;
    }
    if (earlier != nullptr && !comp.L1StSetContains(cur, *earlier)) ok = false;
    if (!ok) break;
    L1AbsState* s = earlier != nullptr ? earlier->Clone() : comp.PickL1AbsState(cur);
    for (L2AbsState j : succs)
      if (chosen[static_cast<size_t>(j)] == nullptr) chosen[static_cast<size_t>(j)] = s->Clone();
    delete s;
  }
  for (L1AbsState* s : chosen) delete s;
  if (!ok) {
    for (L1AbsState*& s : d.stateLabel) {
      delete s;
      s = nullptr;
    }
  }
  return ok;
}

void DeleteAll(L1StatePtrSet& s) {
  for (L1AbsState* x : s) delete x;
  s.clear();
}

}  // namespace

L2AbsState CompStateAt(const GlobalCEDag& g, size_t i, const Component& comp) {
  std::vector<int> local = GlobalAbsLts::GetCompStates(GlobalAt(g, i));
  ZORVA_ASSERT(comp.index >= 0 && static_cast<size_t>(comp.index) < local.size());
  return local[static_cast<size_t>(comp.index)];
}

void ProjectCEActions(const GlobalCEDag& g, const Component& comp, bool deadlock,
                      ConcCEDag& out) {
  size_t n = g.stateLabel.size();
  ZORVA_ASSERT(n > 0 && g.trans.size() == n && g.actLabel.size() <= n);
  if (deadlock) ZORVA_ASSERT(g.actLabel.size() + 1 == n);
  out.Clear();
  out.stateLabel.assign(n, nullptr);
  out.trans.assign(g.trans.begin(), g.trans.end());
  out.actLabel.assign(g.actLabel.size(), Action());
  const std::vector<std::set<L2AbsState>>& trans = out.trans;
  for (size_t i = 0; i < g.actLabel.size(); ++i) {
    const Action& a = g.actLabel[i];
    BigInt from = GlobalAt(g, i), to;
    if (deadlock) ZORVA_ASSERT(!trans[i].empty());
    if (!trans[i].empty()) {
      to = GlobalAt(g, static_cast<size_t>(*g.trans[i].begin()));
    } else {
      // A one-state lasso's node: no step to project.
      if (a == Action()) continue;
      std::set<BigInt> y;
      GlobalAbsLts::GetSuccsOnAction(from, a, y);
      ZORVA_ASSERT(!y.empty());
      to = *y.begin();
    }
    out.actLabel[i] = GlobalAbsLts::GetCompAct(a, from, to, comp.index);
  }
  if (deadlock) out.actLabel.push_back(ActionManager::GetProcEpsilonAction(comp.index));
}

void ComputeStateLabelRep(const GlobalCEDag& g, const Component& comp, ConcCEDag& out) {
  std::vector<L2AbsState> topo;
  out.ComputeTopo(topo);
  std::map<L2AbsState, L1AbsState*> reps;
  comp.GetL2AbsRepresentatives(reps);
  for (L2AbsState node : topo) {
    size_t i = static_cast<size_t>(node);
    auto it = reps.find(CompStateAt(g, i, comp));
    ZORVA_ASSERT(it != reps.end() && "level-2 state without representative");
    delete out.stateLabel[i];
    out.stateLabel[i] = it->second->Clone();
  }
  for (auto& e : reps) delete e.second;
}

namespace {

// The deadlocked leaf, the first node of topo: the states of its level-2
// state that refuse what that state refuses. False, with a split
// recorded, when none of them does.
bool SeedDeadlockLeaf(Component& comp, const std::vector<L2AbsState>& topo,
                      const std::vector<L2AbsState>& l2, std::vector<L1StSet>& sets) {
  size_t last = static_cast<size_t>(topo.front());
  L2AbsState l = l2[last];
  std::set<Action> refused;
  comp.GetL2AbsRefusal(l, refused);
  L1StatePtrSet all, lastStates;
  comp.GetAllL1AbsStates(all);
  for (const L1AbsState* s : all) {
    L2AbsState sl;
    comp.GetL2AbsState(*s, sl);
    if (sl == l) lastStates.insert(s->Clone());
  }
  DeleteAll(all);
  ZORVA_ASSERT(!lastStates.empty());
  L1StatePtrSet refusing;  // not owned: members of lastStates
  for (L1AbsState* s : lastStates)
    if (comp.L1AbsStateRefuses(*s, refused)) refusing.insert(s);
  if (refusing.empty()) {
    // None is really deadlocked: split off the states that take the first
    // refused action that any of them takes.
    for (const Action& a : refused) {
      L1StatePtrSet able;  // not owned
      for (L1AbsState* s : lastStates) {
        L1StSet succs;
        comp.GetL1AbsStateSuccsOnAction(*s, a, succs);
        if (!IsEmpty(succs)) able.insert(s);
      }
      if (able.empty()) continue;
      L1StSet part;
      comp.MakeL1StSet(able, part);
      comp.AddL2AbsSplit(l, part);
      DeleteAll(lastStates);
      return false;
    }
    ZORVA_ASSERT(!"no refused action is taken by a state that does not refuse them all");
  }
  comp.MakeL1StSet(refusing, sets[last]);
  DeleteAll(lastStates);

  return true;
}

// The search for a run of the component through the members of the
// level-2 states; a deadlock trace starts from its refusing leaf.
bool Label(const GlobalCEDag& g, Component& comp, ConcCEDag& out, bool deadlock) {
  ProjectCEActions(g, comp, deadlock, out);
  if (!Database::USE_LTS_ABSTRACTION) {
    ComputeStateLabelRep(g, comp, out);
    return true;
  }
  std::vector<L2AbsState> topo;
  out.ComputeTopo(topo);
  std::set<Action> acts;
  comp.GetAlphabet(acts);
  std::vector<L2AbsState> l2 = CompStates(g, comp);
  std::vector<L1StSet> sets(out.trans.size());
  if (deadlock && !SeedDeadlockLeaf(comp, topo, l2, sets)) return false;
  auto from = deadlock ? topo.begin() + 1 : topo.begin();
  if (!BackwardPass(comp, from, topo.end(), acts, l2, out, sets)) return false;
  L1StSet init;
  if (!RootCheck(comp, l2, sets, init)) return false;
  return ForwardPass(comp, topo, acts, sets, init, out);
}

}  // namespace

bool ComputeStateLabelFsp(const GlobalCEDag& g, Component& comp, ConcCEDag& out) {
  return Label(g, comp, out, false);
}

bool ComputeStateLabelDeadlock(const GlobalCEDag& g, Component& comp, ConcCEDag& out) {
  return Label(g, comp, out, true);
}

}  // namespace zorva
