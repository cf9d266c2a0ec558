/*
 * Decides whether a counterexample graph is still possible in a component, and finds the branches
 * and predicates that rule it out. One method carries branch conditions back from the leaves and
 * looks for a contradiction at the root; the other carries sets of abstract states along the graph
 * and looks for an empty one. CanEliminate chooses between them, and the second needs a model
 * extracted with the current seeds. RefutingBranches repeats the first method to shrink the set of
 * branches, and AddPathPredicates turns the conditions left by that smaller set into predicates of
 * the component.
 */
#include "CEElimination.h"

#include <map>
#include <set>
#include <string>
#include <vector>

#include "CEDagVerifier.h"
#include "ContLoc.h"
#include "Database.h"
#include "ExprManager.h"
#include "ImplState.h"
#include "L1AbsState.h"
#include "LocState.h"
#include "ModelExtractor.h"
#include "Predicate.h"
#include "ProcManager.h"
#include "Util.h"

namespace zorva {

namespace {

const CL1AbsState& LabelOf(const ConcCEDag& dag, int node) {
  const auto* s = dynamic_cast<const CL1AbsState*>(dag.stateLabel[static_cast<size_t>(node)]);
  ZORVA_ASSERT(s != nullptr);
  return *s;
}

// The same location, specification state and process.
bool Fits(const ImplState& st, const CL1AbsState& label) {
  // The predicate valuation is not compared: EliminatedLasso tests it separately, and
  // EliminatedBackward does without it.
  return st.GetContLoc() == label.GetContLoc() && st.specState == label.GetSpecState() &&
         st.specInfo == label.GetSpecIndex();
}

bool IsEmpty(const L1StSet& s) { return !s.all && s.states.empty(); }

// The smallest successor of node, or -1.
int FirstSucc(const ConcCEDag& dag, int node) {
  const auto& succs = dag.trans[static_cast<size_t>(node)];
  return succs.empty() ? -1 : *succs.begin();
}

bool IsFinitePath(const ConcCEDag& dag) { return dag.trans.back().empty(); }

// The preconditions at the nodes of a finite DAG with the branch conditions
// of relevant only; true when the root's, with the guard, is contradictory.
bool PathPreconditions(ProcManager& pm, const ConstLocPtrSet& relevant, const ConcCEDag& dag,
                       std::vector<std::set<Expr>>& pre) {
  CEDagVerifier verifier(pm, false);
  pre.assign(dag.stateLabel.size(), {});
  ConstLocPtrSet scratch;
  CEDagVerifier::TempAssignMap tempAssigns;
  std::vector<L2AbsState> topo;
  dag.ComputeTopo(topo);
  for (L2AbsState p : topo) {
    std::set<Expr>& mine = pre[static_cast<size_t>(p)];
    for (L2AbsState s : dag.trans[static_cast<size_t>(p)]) {
      const std::set<Expr>& sp = pre[static_cast<size_t>(s)];
      // Successors come first in topo, so their sets are complete. A node with two successors
      // takes the conditions of both, because the same state must allow both continuations.
      mine.insert(sp.begin(), sp.end());
    }
    verifier.UpdatePrePost(relevant, scratch, mine, p, dag, tempAssigns, true,
                           CEDagVerifier::Mode::Eliminate);
  }
  // The guard goes into a copy, since AddPathPredicates makes predicates from pre and would
  // otherwise pick it up at the root.
  std::set<Expr> root = pre[0];
  root.insert(pm.guard);
  return ExprManager::ProveImplies(root, {});
}

// The preconditions of the DAG with the branch conditions of seeds.
bool EliminatedByPreconditions(ProcManager& pm, const ConstLocPtrSet& seeds,
                               const ConcCEDag& dag) {
  if (Database::CONF_TYPE != Database::CONF_LTL || IsFinitePath(dag)) {
    std::vector<std::set<Expr>> pre;
    return PathPreconditions(pm, seeds, dag, pre);
  }
  CEDagVerifier verifier(pm, false);
  std::vector<std::set<Expr>> pre(dag.stateLabel.size());
  ConstLocPtrSet scratch;
  CEDagVerifier::TempAssignMap tempAssigns;
  auto step = [&](int p) {
    for (L2AbsState s : dag.trans[static_cast<size_t>(p)]) {
      const std::set<Expr>& sp = pre[static_cast<size_t>(s)];
      pre[static_cast<size_t>(p)].insert(sp.begin(), sp.end());
    }
    verifier.UpdatePrePost(seeds, scratch, pre[static_cast<size_t>(p)], p, dag, tempAssigns, true,
                           CEDagVerifier::Mode::Eliminate);
  };
  auto addValuation = [&](int p) {
    // The label's predicates hold in the node's own state, so they join after the step and are
    // carried further back by the next one.
    const std::set<Expr>& val = LabelOf(dag, p).GetPredExprs();
    pre[static_cast<size_t>(p)].insert(val.begin(), val.end());
  };
  // The loop is walked before the stem, whose last node depends on it. Repeating it lets a
  // condition travel round more than once: with unwindNum 2 and loopNodes 3, 2 the steps are 3, 2,
  // 3, 2.
  for (int k = 0; k < dag.unwindNum; ++k) {
    for (int p : dag.loopNodes) {
      step(p);
      addValuation(p);
    }
  }
  for (int p : dag.stemNodes) {
    step(p);
    addValuation(p);
  }
  pre[0].insert(pm.guard);
  return ExprManager::ProveImplies(pre[0], {});
}

// Whether e names a value that the path made up for a call (a fresh
// temporary, unlike the program's own, which carry their procedure).
bool NamesMadeUpValue(const Expr& e) {
  static const std::string kTemp = "temp_var_";
  const std::string s = e.ToString();
  // An occurrence right after "::" is skipped and the search goes on: "f::temp_var_1" gives false,
  // "f::temp_var_1 + temp_var_2" gives true. The test at < 2 keeps at - 2 from wrapping below
  // zero.
  for (size_t at = s.find(kTemp); at != std::string::npos; at = s.find(kTemp, at + 1))
    if (at < 2 || s.compare(at - 2, 2, "::") != 0) return true;
  return false;
}

// Backward over sets of level-1 states from the leaves to the root.
bool EliminatedBackward(const ProcManager& pm, const ConcCEDag& dag) {
  size_t n = dag.stateLabel.size();
  std::vector<L1StSet> sets(n);
  // The root starts from the initial states, without a comparison with its label; the other nodes
  // start from the states that fit theirs.
  pm.GetL1AbsInit(sets[0]);
  for (size_t i = 1; i < n; ++i) {
    const CL1AbsState& label = LabelOf(dag, static_cast<int>(i));
    L1StatePtrSet fitting;
    for (const ImplState* st : AbsOf(label.GetContLoc()).implStates)
      if (Fits(*st, label)) fitting.insert(new CL1AbsState(st));
    pm.MakeL1StSet(fitting, sets[i]);
    for (L1AbsState* s : fitting) delete s;
  }
  std::vector<L2AbsState> topo;
  dag.ComputeTopo(topo);
  bool first = true;
  for (L2AbsState p : topo) {
    bool leaf = first;
    first = false;
    L1StSet acc;
    // The full set is neutral for the intersection, so a leaf demands nothing of what follows.
    // With several successors, one target state has to lie in all their sets.
    pm.SetToAllL1AbsStates(acc);
    for (L2AbsState s : dag.trans[static_cast<size_t>(p)]) {
      pm.IntersectL1StSet(acc, sets[static_cast<size_t>(s)]);
      if (IsEmpty(acc)) return true;
    }
    const Action& a = dag.actLabel[static_cast<size_t>(p)];
    // A deadlocked leaf makes no move, so asking for states that can take its action would wrongly
    // empty the set. The leaf is the first node of topo.
    bool deadlockLeaf = Database::CONF_TYPE == Database::CONF_DLOCK && leaf;
    if (pm.IsInAlphabet(a) && !deadlockLeaf) {
      acc = pm.GetL1AbsPredsOnAction(acc, a);
      if (IsEmpty(acc)) return true;
    }
    pm.IntersectL1StSet(sets[static_cast<size_t>(p)], acc);
    if (IsEmpty(sets[static_cast<size_t>(p)])) return true;
  }
  return false;
}

// The lasso's nodes against sets of implementation states, to a fixpoint.
bool EliminatedLasso(const ProcManager& pm, const ConcCEDag& dag) {
  ImplStateSet init = pm.GetInitImplStates();
  std::map<int, ImplStateSet> cand;
  for (const ImplState* st : pm.allImplStates) {
    const ContLoc* loc = st->GetContLoc();
    std::set<Expr> vals, negs;
    AbsOf(loc).preds.ValToExprs(AbsOf(loc).preds.DecodeVal(st->pval).vals, vals);
    ExprManager::NegateExprSet(vals, negs);
    for (int i = 0;;) {
      const CL1AbsState& label = LabelOf(dag, i);
      // A state is no candidate when the label's predicates prove its own valuation false; at node
      // 0 it must also be initial.
      if (Fits(*st, label) && !ExprManager::ProveImplies(label.GetPredExprs(), negs) &&
          (i != 0 || init.count(st) != 0))
        cand[i].insert(st);
      int next = FirstSucc(dag, i);
      // A successor that is not larger closes the loop: in 0 -> 1 -> 2 -> 1 the walk ends at node
      // 2.
      if (next <= i) break;
      i = next;
    }
  }
  // Removing a state can take away the last continuation of a state at the node before it, also
  // across the loop's back edge, so passes repeat until one removes nothing. The sets only shrink,
  // which bounds the passes.
  for (bool changed = true; changed;) {
    changed = false;
    for (auto it = cand.begin(); it != cand.end(); ++it) {
      int i = it->first;
      if (it->second.empty()) return true;
      int next = FirstSucc(dag, i);
      ZORVA_ASSERT(next != -1);
      // For a successor that no state fitted, this creates an empty set. It then empties the
      // current node's set as well, and the next pass returns true.
      ImplStateSet succs = cand[next];
      const Action& a = dag.actLabel[static_cast<size_t>(i)];
      ImplStateSet preds;
      if (pm.IsInAlphabet(a)) {
        for (const ImplState* s : succs) {
          ImplStateSet p;
          s->GetPredsOnActionFromInfo(a, p);
          preds.insert(p.begin(), p.end());
        }
      } else {
        preds = succs;
      }
      ImplStateSet& mine = it->second;
      for (auto s = mine.begin(); s != mine.end();) {
        if (preds.count(*s) != 0) {
          ++s;
        } else {
          s = mine.erase(s);
          changed = true;
        }
      }
    }
  }
  return false;
}

}  // namespace

bool CanEliminate(ProcManager& pm, const ConstLocPtrSet& seeds, const ConcCEDag& dag) {
  if (Database::PREDS_FROM_CE) return EliminatedByPreconditions(pm, seeds, dag);
  // The seeds must be installed before the extraction, which builds the states the check below
  // reads.
  pm.SetSeedBranches(seeds);
  ModelExtractor::Run(true);
  return CanEliminate(static_cast<const ProcManager&>(pm), dag);
}

bool CanEliminate(const ProcManager& pm, const ConcCEDag& dag) {
  Util::Message(4, "Calling CanEliminate ...\n");
  ZORVA_ASSERT(!dag.stateLabel.empty());
  switch (Database::CONF_TYPE) {
    case Database::CONF_SIMUL:
    case Database::CONF_REACH:
    case Database::CONF_DLOCK: return EliminatedBackward(pm, dag);
    case Database::CONF_LTL:
      return IsFinitePath(dag) ? EliminatedBackward(pm, dag) : EliminatedLasso(pm, dag);
    default: ZORVA_UNREACHABLE("an unknown kind of check");
  }
  return false;
}

ConstLocPtrSet RefutingBranches(ProcManager& pm, const ConcCEDag& dag) {
  if (dag.stateLabel.empty() || (Database::CONF_TYPE == Database::CONF_LTL && !IsFinitePath(dag)))
    return {};
  ConstLocPtrSet relevant;
  for (size_t i = 0; i < dag.stateLabel.size(); ++i) {
    const ContLoc* loc = LabelOf(dag, static_cast<int>(i)).GetContLoc();
    if (loc->GetLocType() == ContLoc::BRANCH) relevant.insert(loc);
  }
  std::vector<std::set<Expr>> pre;
  if (!PathPreconditions(pm, relevant, dag, pre)) return {};
  const std::vector<const ContLoc*> order(relevant.begin(), relevant.end());
  // Drops each branch for good if the rest still refute the path. If b2 and b3 each suffice alone,
  // b1 goes, then b2, and b3 stays, so the order decides which of several possible sets is
  // returned.
  for (const ContLoc* b : order) {
    ConstLocPtrSet fewer = relevant;
    fewer.erase(b);
    if (PathPreconditions(pm, fewer, dag, pre)) relevant.swap(fewer);
  }
  return relevant;
}

bool AddPathPredicates(ProcManager& pm, const ConcCEDag& dag) {
  if (dag.stateLabel.empty() || (Database::CONF_TYPE == Database::CONF_LTL && !IsFinitePath(dag)))
    return false;
  std::vector<std::set<Expr>> pre;
  // The conditions are computed again for the final set, because the last trial in
  // RefutingBranches may have used a set that failed.
  if (!PathPreconditions(pm, RefutingBranches(pm, dag), dag, pre)) return false;
  bool added = false;
  for (size_t i = 0; i < pre.size(); ++i) {
    const ContLoc* loc = LabelOf(dag, static_cast<int>(i)).GetContLoc();
    for (const Expr& e : pre[i]) {
      if (NamesMadeUpValue(e)) continue;
      if (!pm.pathPredCache[loc].AddPred(Predicate(e, Predicate::REQUIRED, {loc, 1}))) continue;
      added = true;
      if (Database::VERBOSITY_LEVEL >= 3)
        Util::Message(3, "predicate " + e.ToString() + " kept at control location " + loc->ToString() + "\n");
    }
  }
  // Models saved earlier do not know the new predicates; without an addition they can stay.
  if (added) pm.ForgetSavedModels();
  return added;
}

}  // namespace zorva
