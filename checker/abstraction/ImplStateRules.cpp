// The successor rules of return, final, assignment and branch locations,
// and the steps that every successor rule shares.
#include "ImplState.h"

#include "ContLoc.h"
#include "Database.h"
#include "ExprManager.h"
#include "LocState.h"
#include "ProcManager.h"
#include "Util.h"

namespace zorva {

const std::set<Expr>& ImplState::GetFacts() const {
  // The result is a reference into the state itself, so callers may hold it while they add
  // successors, but not beyond the state's lifetime.
  if (facts.known) return facts.value;
  const ContLoc* loc = GetContLoc();
  AbsOf(loc).preds.ValToExprs(AbsOf(loc).preds.DecodeVal(pval).vals, facts.value);
  facts.known = true;
  return facts.value;
}

void ImplState::AddSuccAndActions(const ImplState* from, const ImplState* to,
                                  const std::set<Action>& acts, ImplSuccMap& out) {
  for (const Action& a : acts) {
    out[a].insert(to);
    // The level is tested before the message is built, because ToString decodes the valuations of
    // both states.
    if (Database::VERBOSITY_LEVEL >= 3)
      Util::Message(3, from->ToString() + " === " + a.ToString() + " ==> " + to->ToString() + "\n");
  }
}

void ImplState::AddSuccsToLoc(ContLoc* succ, const Expr& cond, const std::set<Action>& acts,
                              ImplSuccMap& out) const {
  const std::set<Expr>& known = GetFacts();
  // A null condition leaves this set empty, and an empty set can be proved only from facts that
  // contradict each other. For a real condition, known x == 0 and cond x != 0 prove the negation,
  // so the step is impossible and no target is created.
  std::set<Expr> negCond;
  if (!cond.IsNull()) negCond.insert(ExprManager::NegateExpr(cond));
  if (ExprManager::ProveImplies(known, negCond)) return;
  std::set<Expr> withCond;
  if (!cond.IsNull()) {
    withCond = known;
    withCond.insert(cond);
  }
  const std::set<Expr>& facts = cond.IsNull() ? known : withCond;
  std::vector<PVal> cands;
  // The empty lists mean that no variable changes, so the candidates follow from the current
  // valuation under the target's predicates.
  AbsOf(succ).preds.MapVals(AbsOf(GetContLoc()).preds, pval, {}, {}, cands);
  for (const PVal& c : cands) {
    std::set<Expr> holds, neg;
    AbsOf(succ).preds.ValToExprs(AbsOf(succ).preds.DecodeVal(c).vals, holds);
    ExprManager::NegateExprSet(holds, neg);
    // The negated expressions count as alternatives: a candidate is skipped when the facts prove
    // that its expressions cannot all hold. With x == 1 known, a candidate claiming x > 5 is
    // dropped, while an undecided one is kept.
    if (ExprManager::ProveImplies(facts, neg)) continue;
    for (const ImplState* t : succ->GetImplStatesOfVal(c)) AddSuccAndActions(this, t, acts, out);
  }
}

void ImplState::AddSuccsByAssign(ContLoc* succ, const std::list<Expr>& lhs,
                                 const std::list<Expr>& rhs, const std::set<Expr>& extra,
                                 const std::set<Action>& acts, int specState, int specInfo,
                                 ImplSuccMap& out) const {
  std::vector<PVal> cands;
  AbsOf(succ).preds.MapVals(AbsOf(GetContLoc()).preds, pval, lhs, rhs, cands);
  // The facts are copied because extra must join them for this step only, and the cached set is
  // shared by every later rule.
  std::set<Expr> ante = GetFacts();
  ante.insert(extra.begin(), extra.end());
  for (const PVal& c : cands) {
    if (!IsAssignFeasible(succ, c, lhs, rhs, ante)) continue;
    // These parameters hide the state's own fields of the same names; they give the position of
    // the target, not of the source.
    if (specState == -1) {
      for (const ImplState* t : succ->GetImplStatesOfVal(c)) AddSuccAndActions(this, t, acts, out);
    } else {
      AddSuccAndActions(this, succ->GetImplState(c, specState, specInfo), acts, out);
    }
  }
}

bool ImplState::IsAssignFeasible(const ContLoc* succ, const PVal& cand,
                                 const std::list<Expr>& lhs, const std::list<Expr>& rhs,
                                 const std::set<Expr>& ante) const {
  std::set<Expr> holds, cons;
  AbsOf(succ).preds.ValToExprs(AbsOf(succ).preds.DecodeVal(cand).vals, holds);
  // The weakest precondition of each expression, negated.
  for (const Expr& e : holds)
    cons.insert(ExprManager::NegateExpr(ExprManager::ReplaceExprs(lhs, rhs, e)));
  // For x := t, a candidate with x == 1 requires t == 1 beforehand. If extra says t == 2, the
  // negation t != 1 is proved and the candidate is rejected; with no fact on t it stays.
  return !ExprManager::ProveImplies(ante, cons);
}

void ImplState::HandleAssign(ContLoc* succ, const Expr& lhs, const Expr& rhs,
                             const std::set<Expr>& facts, const Expr& cond,
                             const std::set<Expr>& extra, int specState, int specInfo,
                             ImplSuccMap& out, const std::set<Expr>& aliases) const {
  const ProcManager* pm = GetProcManager();
  // The aliases join the left side as targets, without listing the left side twice.
  std::list<Expr> targets{lhs};
  for (const Expr& a : aliases)
    if (a != lhs) targets.push_back(a);
  std::set<Action> matched;
  // All written lvalues are tried, since the specification may name the object through an alias
  // rather than as the program writes it.
  for (const Expr& t : targets) Database::GetSpecAssignActions(t, rhs, pm->taggedParams, facts, matched);
  // Every written object at once: first the one the action names.
  auto writeAll = [&](const Expr& first, const std::set<Action>& acts) {
    // The two lists grow together so that each lvalue is paired with rhs. They go to
    // AddSuccsByAssign in one call, as one simultaneous substitution; separate calls would leave
    // the other aliases with their old values.
    std::list<Expr> l{first}, r{rhs};
    for (const Expr& t : targets)
      if (t != first) {
        l.push_back(t);
        r.push_back(rhs);
      }
    AddSuccsByAssign(succ, l, r, extra, acts, specState, specInfo, out);
  };
  if (matched.empty()) {
    writeAll(lhs, {Action(lhs, cond)});
    return;
  }
  std::list<Expr> params;
  ExprManager::StringListToExprList(pm->taggedParams, params);
  // Each matched action gets its own transitions. If the program writes *p and the match is on its
  // alias x, x comes first and *p follows, both with the same value.
  for (const Action& a : matched) writeAll(ExprManager::ReplaceDummyVars(a.GetLhsExpr(), params), {a});
}

void ImplState::HandleEnvAssigns(const std::set<Action>& envAssigns, int specState, int specInfo,
                                 ImplSuccMap& out) const {
  // One name serves all the actions, because each is expanded in a separate step with its own
  // constraint.
  Expr fresh = ExprManager::GetIdExpr(Util::NewTempVar());
  for (const Action& a : envAssigns) {
    // An action whose right side is "$0 == 3" yields the fact fresh == 3, and its lvalue is then
    // assigned fresh. The location and the given process position do not change.
    Expr value = ExprManager::ReplaceDummyVarsFromZero(a.GetRhsExpr(), {fresh});
    AddSuccsByAssign(GetContLoc(), {a.GetLhsExpr()}, {fresh}, {value}, {a.Complement()},
                     specState, specInfo, out);
  }
}

void ImplState::HandleInvalidPtrDeref(ImplSuccMap& out) const {
  if (!Database::CHECK_INVALID_PTR_DEREF) return;
  const ProcManager* pm = GetProcManager();
  const ContLoc* loc = GetContLoc();
  // Only the location selected for checking can report an invalid pointer.
  if (loc != pm->checkLoc) return;
  Expr valid = ExprManager::GetParExpr(ExprManager::GetIdExpr(Database::VP_ID),
                                       {loc->GetDerefPtrExpr()});
  // Only a proof of validity suppresses the error step. Otherwise it is added beside the
  // successors already found, so the normal path stays open too.
  if (ExprManager::ProveImplies(GetFacts(), {valid})) return;
  AddSuccsToLoc(pm->finalLoc, Expr(), {ActionManager::GetInvalidPtrDerefAction()}, out);
}

void ImplState::GetSuccsAndActionsReturn(const std::set<Action>& envAssigns,
                                         const std::set<Action>&, ImplSuccMap& out) const {
  ContLoc* loc = GetContLoc();
  ContLoc* fin = loc->GetTSucc();
  ZORVA_ASSERT(fin != nullptr && fin->GetLocType() == ContLoc::FINAL);
  std::set<Action> acts;
  Database::GetSpecReturnActions(loc->GetLocExpr(), GetProcManager()->taggedParams, GetFacts(),
                                 acts);
  // When no specification return action matches the returned expression, the step still needs a
  // label and takes the default return action.
  if (acts.empty()) acts.insert(ActionManager::GetBangReturnAction());
  AddSuccsToLoc(fin, Expr(), acts, out);
  HandleEnvAssigns(envAssigns, -1, -1, out);
  HandleInvalidPtrDeref(out);
}

void ImplState::GetSuccsAndActionsFinal(const std::set<Action>&, const std::set<Action>&,
                                        ImplSuccMap& out) const {
  // Only the infinite-trace checks let the first component stay at its
  // end; every other check, the learning check among them, sees a final
  // state without successors.
  switch (Database::CONF_TYPE) {
    case Database::CONF_LTL:
    case Database::CONF_DLOCK:
    case Database::CONF_SEAW:
      if (GetCompIndex() == 0)
        AddSuccAndActions(this, this, {ActionManager::GetProcEpsilonAction(0)}, out);
      break;
    default: break;
  }
}

void ImplState::GetSuccsAndActionsAssign(const std::set<Action>& envAssigns,
                                         const std::set<Action>&, ImplSuccMap& out) const {
  ContLoc* loc = GetContLoc();
  const std::set<Expr>& facts = GetFacts();
  // For x = y + 1 this builds "$0 == y + 1", which labels the step if no specification action
  // matches. The extra set can stay empty because the right side itself is substituted for x.
  Expr cond = ExprManager::GetBinaryExpr(ExprManager::GetIdExpr("$0"), loc->GetLocRhs(), BinaryExpr::EQ);
  HandleAssign(loc->GetTSucc(), loc->GetLocLhs(), loc->GetLocRhs(), facts, cond, {}, -1, -1, out,
               loc->GetLhsAliases());
  HandleEnvAssigns(envAssigns, -1, -1, out);
  HandleInvalidPtrDeref(out);
}

void ImplState::GetSuccsAndActionsBranch(const std::set<Action>& envAssigns,
                                         const std::set<Action>&, ImplSuccMap& out) const {
  ContLoc* loc = GetContLoc();
  const Expr& cond = loc->GetLocExpr();
  std::set<Action> tActs, eActs;
  // A fair loop under the LTL check labels its two arms with their own actions, so a trace shows
  // which arm was taken. In all other cases both arms are silent.
  if (Database::CONF_TYPE == Database::CONF_LTL && loc->fairLoop) {
    tActs.insert(loc->tAction);
    eActs.insert(loc->eAction);
  } else {
    Action eps = ActionManager::GetProcEpsilonAction(GetCompIndex());
    tActs.insert(eps);
    eActs.insert(eps);
  }
  // Both arms are tried, and AddSuccsToLoc drops one only if the facts rule out its condition.
  // Undecided facts give successors on both sides.
  AddSuccsToLoc(loc->GetTSucc(), cond, tActs, out);
  AddSuccsToLoc(loc->GetESucc(), ExprManager::NegateExpr(cond), eActs, out);
  HandleEnvAssigns(envAssigns, -1, -1, out);
  HandleInvalidPtrDeref(out);
}

}  // namespace zorva
