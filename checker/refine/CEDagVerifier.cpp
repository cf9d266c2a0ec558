/*
 * Decides whether the projection of a global counterexample onto one component can happen in its C
 * program. Run picks the labelling for the kind of check; a labelled DAG gets its silent steps
 * back and then goes to the path check or, for SE-LTL, to the finite-path or lasso check.
 * Conditions travel backward through UpdatePrePost, and the prover is asked whether the result is
 * contradictory. Refuted DAGs are recorded in the component, the others get their verdict from
 * Unrefuted. That function reads the member unknown, so the check must have set it first.
 */
#include "CEDagVerifier.h"

#include <list>
#include <map>
#include <set>
#include <vector>

#include "CEDisplay.h"
#include "CEProjection.h"
#include "Database.h"
#include "Explain.h"
#include "ExprManager.h"
#include "GenericTP.h"
#include "L1AbsState.h"
#include "ProcManager.h"
#include "SimplifyTP.h"
#include "Util.h"
#include "CeDagSets.h"

namespace zorva {

namespace {

// The node must have a successor; a leaf trips the assertion.
int FirstSucc(const ConcCEDag& dag, int node) {
  const auto& succs = dag.trans[static_cast<size_t>(node)];
  ZORVA_ASSERT(!succs.empty());
  return *succs.begin();
}

const std::set<Expr>& ValuationOf(const ConcCEDag& dag, int node) {
  const auto* s = dynamic_cast<const CL1AbsState*>(dag.stateLabel[static_cast<size_t>(node)]);
  ZORVA_ASSERT(s != nullptr);
  return s->GetPredExprs();
}

// Whether the last refutation asked of Contradictory met an answer of the
// prover that was neither proof nor refutation.
bool refutationUnknown = false;

// An implication with no consequents can hold only if the antecedents contradict each other. A
// false result may also mean that the prover gave no answer; comparing its counter before and
// after tells the two apart. The flag describes the latest call, so it must be read before the
// next one.
bool Contradictory(const std::set<Expr>& cond) {
  unsigned long before = TheoremProver::unknownAnswers;
  bool res = ExprManager::ProveImplies(cond, {});
  refutationUnknown = !res && TheoremProver::unknownAnswers != before;
  return res;
}

using Unknown = CEDagVerifier::Unknown;

// Relies on the order of the enumerators, from harmless to worst; a new one has to be placed
// accordingly.
Unknown Worse(Unknown a, Unknown b) { return a > b ? a : b; }

// What of e the prover's translation leaves uninterpreted: a call is an
// unknown function, except the valid-pointer test under --pointers; an
// address is defined only by the pointer facts of --pointers; constants
// and operators it cannot express are not translated at all.
Unknown TermsOf(const BasicExpr* e) {
  if (e == nullptr) return Unknown::kNone;
  if (TryAs<IdExpr>(e) || TryAs<IntConstExpr>(e)) return Unknown::kNone;
  long long c = 0;
  // ExprToValue turns these constants into numbers. Strings and the other constants make it throw,
  // and here they fall through to kOther at the end.
  if (const auto* k = TryAs<ConstExpr>(e))
    if (SimplifyTP::CharConstant(Util::TrimString(k->ToString()), &c)) return Unknown::kNone;
  if (const auto* p = TryAs<ParExpr>(e)) {
    const auto* f = TryAs<IdExpr>(p->proc);
    bool vp = f != nullptr && Util::IsVpId(Util::TrimString(f->ToString())) && !Database::IGNORE_POINTERS;
    Unknown u = vp ? Unknown::kNone : Unknown::kOther;
    // An accepted pointer test can still be spoiled by its arguments, so the called expression and
    // each argument are examined as well.
    u = Worse(u, TermsOf(p->proc));
    if (p->args)
      for (const BasicExpr* a : p->args->data) u = Worse(u, TermsOf(a));
    return u;
  }
  if (const auto* b = TryAs<BrackExpr>(e)) return Worse(TermsOf(b->array), TermsOf(b->index));
  if (const auto* d = TryAs<DotExpr>(e)) return TermsOf(d->expr);
  if (const auto* r = TryAs<ArrowExpr>(e)) return TermsOf(r->expr);
  if (const auto* u = TryAs<UnaryExpr>(e)) {
    Unknown in = TermsOf(u->expr);
    switch (u->op) {
      // Without --pointers, &x == p yields kAddress, while f(&x) == 0 yields kOther because the
      // call weighs more.
      case '&': return Worse(in, Database::IGNORE_POINTERS ? Unknown::kAddress : Unknown::kNone);
      case '*':
      case '-':
      case '+':
      case '~':
      case '!': return in;
      default: return Unknown::kOther;
    }
  }
  if (const auto* b = TryAs<BinaryExpr>(e)) {
    Unknown in = Worse(TermsOf(b->lhs), TermsOf(b->rhs));
    // These are the operators that ExprToValue translates. The two switches must change together,
    // or a translated operator would count as uninterpreted, or the reverse.
    switch (b->op) {
      case '+':
      case '-':
      case '*':
      case '/':
      case '%':
      case '&':
      case '^':
      case '|':
      case '<':
      case '>':
      case BinaryExpr::SHL:
      case BinaryExpr::SHR:
      case BinaryExpr::LE:
      case BinaryExpr::GE:
      case BinaryExpr::EQ:
      case BinaryExpr::NE:
      case BinaryExpr::AND:
      case BinaryExpr::OR: return in;
      default: return Unknown::kOther;
    }
  }
  if (const auto* q = TryAs<QuestExpr>(e))
    return Worse(TermsOf(q->cond), Worse(TermsOf(q->tval), TermsOf(q->eval)));
  // An assignment stands for its left side.
  if (const auto* a = TryAs<AssignExpr>(e)) return TermsOf(a->lhs);
  return Unknown::kOther;
}

// With --explain, a real counterexample of a C component is explained
// once it has been shown.
CEDagVerifier::Result Explained(CEDagVerifier::Result r, const ConcCEDag& dag, ProcManager& pm) {
  if (r == CEDagVerifier::Result::Valid && Database::EXPLAIN_CE) Explain(dag, pm).Run();
  return r;
}

}  // namespace

// The verifier sets these two but does not clear them, so they speak for all projections checked
// so far.
bool CEDagVerifier::pointersMayDecide = false;
bool CEDagVerifier::proverUndecided = false;

// An empty condition gives kNone, and the projection then counts as valid.
CEDagVerifier::Unknown CEDagVerifier::UninterpretedTerms(const std::set<Expr>& cond) {
  Unknown u = Unknown::kNone;
  for (const Expr& e : cond) u = Worse(u, TermsOf(e.GetExpr()));
  return u;
}

CEDagVerifier::Result CEDagVerifier::Unrefuted(const ConcCEDag& dag) {
  if (unknown == Unknown::kNone) return Explained(Result::Valid, dag, component);
  Util::Message(3, "This is an undecided path ....\n");
  // With kOther present the hint is withheld, as pointer facts alone would not interpret the
  // remaining terms.
  if (unknown == Unknown::kAddress) pointersMayDecide = true;
  return Result::UninterpretedPath;
}

CEDagVerifier::Result CEDagVerifier::Run(const GlobalCEDag& g) {
  switch (Database::CONF_TYPE) {
    case Database::CONF_SIMUL:
    case Database::CONF_REACH: return RunFsp(g);
    case Database::CONF_LTL: return RunLtl(g);
    case Database::CONF_DLOCK: return RunDeadlock(g);
    default: ZORVA_UNREACHABLE("an unknown kind of check");
  }
  return Result::Valid;
}

CEDagVerifier::Result CEDagVerifier::RunFsp(const GlobalCEDag& g) {
  ConcCEDag dag;
  // A projection that no states fit ends here without a recorded DAG; the driver counts it toward
  // splitting states, not toward new predicates.
  if (!ComputeStateLabelFsp(g, component, dag)) {
    ZORVA_ASSERT(Database::IMPL_TYPE == Database::IMPL_C);
    return Result::InvalidDag;
  }
  component.RestoreSilentTrans(dag);
  return CheckPaths(dag);
}

CEDagVerifier::Result CEDagVerifier::RunDeadlock(const GlobalCEDag& g) {
  ConcCEDag dag;
  if (!ComputeStateLabelDeadlock(g, component, dag)) {
    ZORVA_ASSERT(Database::IMPL_TYPE == Database::IMPL_C);
    return Result::InvalidDag;
  }
  component.RestoreSilentTrans(dag);
  return CheckPaths(dag);
}

CEDagVerifier::Result CEDagVerifier::RunLtl(const GlobalCEDag& g) {
  ConcCEDag dag;
  switch (ComputeStateLabelLtl(g, component, dag)) {
    case LabelResult::LABEL_INVALID:
      ZORVA_ASSERT(Database::IMPL_TYPE == Database::IMPL_C);
      return Result::InvalidDag;
    case LabelResult::LABEL_UNDECIDED:
      ZORVA_ASSERT(Database::IMPL_TYPE == Database::IMPL_C);
      return Result::UndecidedDag;
    case LabelResult::LABEL_OK: break;
  }
  // For this kind of implementation the labelling alone decides, and no step conditions are
  // computed.
  if (Database::IMPL_TYPE == Database::IMPL_PACC) {
    DisplayCEDag(dag, component);
    return Result::Valid;
  }
  ZORVA_ASSERT(Database::IMPL_TYPE == Database::IMPL_C);
  component.RestoreSilentTrans(dag);
  return CheckLtl(dag);
}

CEDagVerifier::Result CEDagVerifier::CheckPaths(const ConcCEDag& dag) {
  ZORVA_ASSERT(Database::IMPL_TYPE == Database::IMPL_C);
  // Both results are cleared so that one verifier can check several DAGs in turn.
  spurious = false;
  unknown = Unknown::kNone;
  if (Database::CHECK_CE_BRANCHING) {
    VerifyConcreteDag(dag);
  } else {
    // Every path, so that each spurious one is recorded; the whole DAG
    // only when no path is.
    std::set<ConcCEDag> paths;
    dag.ComputePaths(paths, component);
    for (const ConcCEDag& p : paths) VerifyConcreteDag(p);
    // Where the DAG branches, the conditions of all successors must hold together, so the whole
    // can be contradictory although each path alone is not: one branch may need x == 1 and another
    // x == 2. This last run also sets the value of unknown that Unrefuted reads.
    if (!spurious) VerifyConcreteDag(dag);
  }
  if (!quiet && (!spurious || display)) DisplayCEDag(dag, component);
  return spurious ? Result::InvalidPath : Unrefuted(dag);
}

CEDagVerifier::Result CEDagVerifier::CheckLtl(const ConcCEDag& dag) {
  ZORVA_ASSERT(Database::IMPL_TYPE == Database::IMPL_C);
  ZORVA_ASSERT(!dag.trans.empty());
  // A last node with successors means that the path closes into a loop.
  if (!dag.trans.back().empty()) return CheckLasso(dag);
  // A finite path: checked whole.
  spurious = false;
  unknown = Unknown::kNone;
  VerifyConcreteDag(dag);
  if (!quiet && (!spurious || display)) DisplayCEDag(dag, component);
  return spurious ? Result::InvalidPath : Unrefuted(dag);
}

bool CEDagVerifier::RootConditionContradictory(const ConcCEDag& dag, ConstLocPtrSet& touched,
                                               std::set<Expr>* root) const {
  std::vector<std::set<Expr>> conds(dag.stateLabel.size());
  std::vector<L2AbsState> topo;
  dag.ComputeTopo(topo);
  // The order must bring successors before their predecessors, since the condition of a node
  // starts as the union of the finished conditions of its successors. A leaf starts with an empty
  // one.
  for (L2AbsState p : topo) {
    std::set<Expr>& cond = conds[static_cast<size_t>(p)];
    for (L2AbsState s : dag.trans[static_cast<size_t>(p)]) {
      const std::set<Expr>& sc = conds[static_cast<size_t>(s)];
      cond.insert(sc.begin(), sc.end());
    }
    TempAssignMap tempAssigns;
    UpdatePrePost({}, touched, cond, p, dag, tempAssigns, true, Mode::Verify);
  }
  // The guard holds before the first step, so it joins after the root's own step has been crossed.
  // Added earlier, it would be rewritten by that step.
  conds[0].insert(component.guard);
  if (root != nullptr) *root = conds[0];
  return Contradictory(conds[0]);
}

void CEDagVerifier::VerifyConcreteDag(const ConcCEDag& dag) {
  ZORVA_ASSERT(Database::IMPL_TYPE == Database::IMPL_C);
  ConstLocPtrSet touched;
  std::set<Expr> root;
  if (!RootConditionContradictory(dag, touched, &root)) {
    unknown = UninterpretedTerms(root);
    // An unanswered query counts as an unknown term, which keeps the projection from being
    // reported as valid.
    if (refutationUnknown) unknown = Worse(unknown, Unknown::kOther), proverUndecided = true;
    return;
  }
  Util::Message(3, "This is a spurious path ....\n");
  spurious = true;
  Record(dag, touched);
}

CEDagVerifier::Result CEDagVerifier::CheckLasso(const ConcCEDag& in) {
  // A copy, because the loop head, the stem, the loop nodes and the unwinding count are written
  // into it before it is recorded.
  ConcCEDag dag = in;
  std::map<int, std::set<Expr>> m;
  ConstLocPtrSet touched;
  TempAssignMap tempAssigns;
  // Along the first successors from the root until the lasso closes.
  std::vector<int> visited;
  int head = 0;
  for (;;) {
    int i = head;
    visited.push_back(i);
    m[i].clear();
    if (i == 0) m[0].insert(component.guard);
    head = FirstSucc(dag, i);
    // Node numbers rise along the path until an edge leads back. For 0, 1, 2, 3 and back to 1 the
    // walk visits four nodes and the head is 1.
    if (head <= i) break;
  }
  dag.loopHead = head;
  dag.stemNodes.clear();
  dag.loopNodes.clear();
  bool inLoop = false;
  for (int v : visited) {
    // Pushing to the front reverses the walk, so both lists run backward: in that example the loop
    // is 3, 2, 1 and the stem is 0.
    inLoop = inLoop || v == head;
    (inLoop ? dag.loopNodes : dag.stemNodes).push_front(v);
  }
  // The condition of node v from that of its successor on the lasso.
  auto preOf = [&](int v) {
    // For the last loop node the successor is the head, whose condition comes from the previous
    // pass; this is how one unwinding feeds the next. The shared tempAssigns gives a step the same
    // temporary on each pass.
    std::set<Expr> pre = m[FirstSucc(dag, v)];
    UpdatePrePost({}, touched, pre, v, dag, tempAssigns, true, Mode::Verify);
    const std::set<Expr>& val = ValuationOf(dag, v);
    // The predicates of the state hold before its step, so they are added after the step has been
    // crossed.
    pre.insert(val.begin(), val.end());
    return pre;
  };
  auto spuriousEnd = [&]() {
    Util::Message(3, "This is a spurious path ....\n");
    Record(dag, touched);
    if (display) DisplayCEDag(dag, component);
    return Result::InvalidPath;
  };
  for (int pass = 1;; ++pass) {
    bool changed = false;
    for (int v : dag.loopNodes) {
      std::set<Expr> pre = preOf(v);
      // The loop has settled once the head's condition already implies the new one. The test must
      // precede the insertion below, which would make it hold trivially. The new condition is
      // passed as one conjunction because separate consequents would be read as alternatives.
      if (v == head && !ExprManager::ProveImplies(m[v], {ExprManager::ConjunctExprSet(pre)})) {
        changed = true;
        // With MAX_PRED_INFER_LOOP at 2, changes in passes 1 to 3 are accepted and a change in
        // pass 4 gives up.
        if (pass > Database::MAX_PRED_INFER_LOOP + 1) {
          Util::Message(3, "This is an undecided path ....\n");
          return Result::UndecidedPath;
        }
      }
      m[v].insert(pre.begin(), pre.end());
      if (v == head && Contradictory(m[v])) {
        dag.unwindNum = pass;
        return spuriousEnd();
      }
    }
    if (!changed) break;
  }
  // The stem is crossed once, after the loop has settled, starting next to the head. If the head
  // is node 0 the stem is empty and m[0] is already the loop's condition.
  for (int v : dag.stemNodes) {
    std::set<Expr> pre = preOf(v);
    m[v].insert(pre.begin(), pre.end());
  }
  if (Contradictory(m[0])) return spuriousEnd();
  unknown = UninterpretedTerms(m[0]);
  if (refutationUnknown) unknown = Worse(unknown, Unknown::kOther), proverUndecided = true;
  if (!quiet) DisplayCEDag(dag, component);
  return Unrefuted(dag);
}

void CEDagVerifier::Record(const ConcCEDag& dag, const ConstLocPtrSet& touched) {
  // An equal DAG already there keeps its locations.
  SpuriousCeDags(component).emplace(dag, touched);
}

}  // namespace zorva
