// The condition of one counterexample step: weakest preconditions and
// strongest postconditions of the step's assignment, with the constraints
// that its location and action impose.
#include <list>
#include <set>
#include <string>

#include "CEDagVerifier.h"
#include "ContLoc.h"
#include "Database.h"
#include "ExprManager.h"
#include "L1AbsState.h"
#include "LtsTrans.h"
#include "MemoryFacts.h"
#include "Predicate.h"
#include "ProcInfo.h"
#include "ProcManager.h"
#include "Util.h"

namespace zorva {

namespace {

constexpr short kEqualOp = BinaryExpr::EQ;

// ComputePost calls this once per left side and relies on getting a different name each time;
// otherwise two old values would be treated as equal.
Expr FreshTemp() { return ExprManager::GetIdExpr(Util::NewTempVar()); }

// Whether call names its procedure through a pointer: a variable, or any
// callee that is not a name.
bool ThroughUnknownPointer(const Expr& call) {
  std::pair<Expr, std::list<Expr>> details;
  ExprManager::GetCalledProcDetails(call, details);
  const auto* id = TryAs<IdExpr>(details.first.GetExpr());
  return id == nullptr || MemoryFacts::KnownVariable(id->id);
}

// A node number out of range or a label of another state class fails an assertion here, so the
// step methods can use the result directly.
const CL1AbsState& StateOf(const ConcCEDag& dag, int node) {
  ZORVA_ASSERT(node >= 0 && static_cast<size_t>(node) < dag.stateLabel.size());
  const auto* s = dynamic_cast<const CL1AbsState*>(dag.stateLabel[static_cast<size_t>(node)]);
  ZORVA_ASSERT(s != nullptr);
  return *s;
}

// The smallest successor of node, or -1.
int FirstSucc(const ConcCEDag& dag, int node) {
  const auto& succs = dag.trans[static_cast<size_t>(node)];
  return succs.empty() ? -1 : *succs.begin();
}

std::list<Expr> Params(const ProcManager& pm) {
  std::list<Expr> res;
  ExprManager::StringListToExprList(pm.taggedParams, res);
  return res;
}

// The list is taken by value, so the caller's list stays as it was. The added front element takes
// the place of $0 and the old elements become $1 and up.
std::list<Expr> WithFront(const Expr& e, std::list<Expr> rest) {
  rest.push_front(e);
  return rest;
}

// The right operand of "$0 == v", or null for any other expression.
Expr EquationValue(const Expr& e) {
  const auto* b = dynamic_cast<const BinaryExpr*>(e.GetExpr());
  if (b == nullptr || b->op != kEqualOp) return Expr();
  // Only $0 on the left side counts: "$0 == x + 1" gives x + 1, while "x == $0" and "$0 < 3" give
  // null and are handled by the callers as conditions on a fresh value.
  if (Expr(b->lhs) != ExprManager::GetIdExpr("$0")) return Expr();
  return Expr(b->rhs);
}

}  // namespace

std::set<Expr> CEDagVerifier::ComputePre(const std::set<Expr>& cond, const std::list<Expr>& lhs,
                                         const std::list<Expr>& rhs) {
  std::set<Expr> res;
  // Going backward, the assigned value replaces the left side: "x > 3" before the assignment x = y
  // + 1 becomes "y + 1 > 3".
  for (const Expr& e : cond) res.insert(ExprManager::ReplaceExprs(lhs, rhs, e));
  return res;
}

std::set<Expr> CEDagVerifier::ComputePre(const std::set<Expr>& cond, const Expr& lhs,
                                         const Expr& rhs) {
  return ComputePre(cond, std::list<Expr>{lhs}, std::list<Expr>{rhs});
}

std::set<Expr> CEDagVerifier::ComputePost(const std::set<Expr>& cond, const std::list<Expr>& lhs,
                                          const std::list<Expr>& rhs) {
  ZORVA_ASSERT(lhs.size() == rhs.size());
  // Going forward, the old value of each left side needs a name, because the condition still
  // speaks of it. For x = x + 1 under "x > 3", the old x becomes t, which gives "t > 3" and "x ==
  // t + 1".
  std::list<Expr> old;
  for (size_t i = 0; i < lhs.size(); ++i) old.push_back(FreshTemp());
  std::set<Expr> res;
  for (const Expr& e : cond) res.insert(ExprManager::ReplaceExprs(lhs, old, e));
  auto l = lhs.begin();
  auto r = rhs.begin();
  for (auto o = old.begin(); l != lhs.end(); ++l, ++r, ++o)
    res.insert(ExprManager::EquationBefore(*l, {*l}, {*o}, *r));
  return res;
}

std::set<Expr> CEDagVerifier::ComputePost(const std::set<Expr>& cond, const Expr& lhs,
                                          const Expr& rhs) {
  return ComputePost(cond, std::list<Expr>{lhs}, std::list<Expr>{rhs});
}

// Applies one assignment to cond in either direction. The conditions in extra speak of the values
// before the assignment, and this fixes the order of the two steps in each branch.
void CEDagVerifier::Transfer(std::set<Expr>& cond, const std::list<Expr>& lhs,
                             const std::list<Expr>& rhs, const std::set<Expr>& extra,
                             bool backward) {
  if (backward) {
    cond = ComputePre(cond, lhs, rhs);
    // Added after the replacement, so that the assignment does not rewrite extra. With x assigned
    // t and extra "t > 0", the condition "x < 5" becomes "t < 5" and "t > 0".
    cond.insert(extra.begin(), extra.end());
  } else {
    // Added before the assignment, so that ComputePost also renames the old values that extra
    // mentions.
    cond.insert(extra.begin(), extra.end());
    cond = ComputePost(cond, lhs, rhs);
  }
}

// Moves cond across the step taken at one node, and leaves it unchanged when the component takes
// no part. Steps decided by the action alone are tried first; for the others the kind of location
// decides.
void CEDagVerifier::UpdatePrePost(const ConstLocPtrSet& relevant, ConstLocPtrSet& touched,
                                  std::set<Expr>& cond, int node, const ConcCEDag& dag,
                                  TempAssignMap& tempAssigns, bool backward, Mode mode) const {
  ZORVA_ASSERT(Database::IMPL_TYPE == Database::IMPL_C);
  const Action& a = dag.actLabel[static_cast<size_t>(node)];
  // A step of other components only: this one stays where it is.
  if (!component.IsInAlphabet(a)) return;
  // The deadlocked leaf takes no step.
  if (Database::CONF_TYPE == Database::CONF_DLOCK && dag.trans[static_cast<size_t>(node)].empty())
    return;
  if (StepOther(cond, node, dag, backward)) return;
  const ContLoc* loc = StateOf(dag, node).GetContLoc();
  switch (loc->GetLocType()) {
    case ContLoc::RETURN: StepReturn(cond, node, dag); return;
    case ContLoc::FINAL: return;
    case ContLoc::CALL: StepCall(cond, node, dag, tempAssigns, backward); return;
    case ContLoc::ASSIGN: StepAssign(touched, cond, node, dag, backward, mode); return;
    case ContLoc::BRANCH: StepBranch(relevant, touched, cond, node, dag, mode); return;
    default: ZORVA_ASSERT(loc->GetLocType() == ContLoc::FINAL);
  }
}

bool CEDagVerifier::StepOther(std::set<Expr>& cond, int node, const ConcCEDag& dag,
                              bool backward) const {
  const Action& a = dag.actLabel[static_cast<size_t>(node)];
  const ContLoc* loc = StateOf(dag, node).GetContLoc();
  if (a.IsComplement()) {
    Action write = a.Complement();
    // The complement of a message is no write: false sends it on to StepCall, which binds the
    // received values.
    if (!write.IsAssign()) return false;
    // Another component wrote a shared variable: its old value is lost,
    // the new one satisfies the writer's condition.
    Expr t = FreshTemp();
    // The writer's condition has $0 for the written value, so a write under "$0 > 0" becomes "t >
    // 0" with the shared variable set to t.
    Expr value = ExprManager::ReplaceDummyVarsFromZero(write.GetRhsExpr(), {t});
    Transfer(cond, {write.GetLhsExpr()}, {t}, {value}, backward);
    return true;
  }
  if (a.IsInvalidPtrDeref()) {
    ZORVA_ASSERT(loc == component.checkLoc);
    Expr valid = ExprManager::GetParExpr(ExprManager::GetIdExpr(Database::VP_ID),
                                         {loc->GetDerefPtrExpr()});
    // The path ends in this failure, so it is possible only if the pointer is not valid here.
    // Nothing is assigned, so the direction makes no difference.
    cond.insert(ExprManager::NegateExpr(valid));
    return true;
  }
  if (a.IsAssertionFailure()) {
    ZORVA_ASSERT(loc->GetLocType() == ContLoc::CALL);
    std::pair<Expr, std::list<Expr>> details;
    ExprManager::GetCalledProcDetails(loc->GetLocRhs(), details);
    ZORVA_ASSERT(details.second.size() == 1);
    // The asserted expression is the call's only argument, and the step can happen only when it is
    // false.
    cond.insert(ExprManager::NegateExpr(details.second.front()));
    return true;
  }
  return false;
}

void CEDagVerifier::StepReturn(std::set<Expr>& cond, int node, const ConcCEDag& dag) const {
  const Action& a = dag.actLabel[static_cast<size_t>(node)];
  const ContLoc* loc = StateOf(dag, node).GetContLoc();
  // $0 is the returned value, $1 ... the parameters.
  std::list<Expr> args = WithFront(loc->GetLocExpr(), Params(component));
  if (a.IsBangReturn()) {
    // No specification return action matched the value.
    std::set<Expr> rets;
    Database::GetSpecRetActExprs(rets);
    for (const Expr& r : rets) {
      if (r.IsEmptyExpr()) continue;
      // All the return conditions must fail together: for a returned value e, "$0 == 0" and "$0 ==
      // 1" add the negations of "e == 0" and "e == 1". Return actions with an empty expression are
      // skipped.
      cond.insert(ExprManager::NegateExpr(ExprManager::ReplaceDummyVarsFromZero(r, args)));
    }
    return;
  }
  ZORVA_ASSERT(a.IsReturn());
  const Expr& r = a.GetRetExpr();
  // An empty expression puts no condition on the returned value, so cond stays unchanged.
  if (!r.IsEmptyExpr()) cond.insert(ExprManager::ReplaceDummyVarsFromZero(r, args));
}

// Handles a call that is replaced by an abstraction. A specification index of -1 marks a state
// outside it, so comparing the index at this node and its successor shows whether the step enters
// or leaves.
void CEDagVerifier::StepCall(std::set<Expr>& cond, int node, const ConcCEDag& dag,
                             TempAssignMap& tempAssigns, bool backward) const {
  const Action& a = dag.actLabel[static_cast<size_t>(node)];
  const CL1AbsState& s = StateOf(dag, node);
  const ContLoc* loc = s.GetContLoc();
  // Calls that were inlined never reach here.
  ZORVA_ASSERT(loc->GetCallSucc() == nullptr);
  int next = FirstSucc(dag, node);
  if (s.GetSpecIndex() == -1 && next != -1 && StateOf(dag, next).GetSpecIndex() != -1) {
    // Entry into the abstraction: its guard holds for the arguments.
    short idx = StateOf(dag, next).GetSpecIndex();
    ZORVA_ASSERT(idx >= 0 && static_cast<size_t>(idx) < Database::specLtsCache.size());
    const std::string& ltsName = Database::specLtsCache[static_cast<size_t>(idx)].name;
    // There is no return after this: the same action may also receive or assign, which is handled
    // further down.
    cond.insert(loc->GetProcInfo()->GetCallAbsLtsGuard(loc->GetLocRhs(), loc->GetAbsCallee(), ltsName));
  }
  if (s.GetSpecIndex() != -1 && next != -1 && StateOf(dag, next).GetSpecIndex() == -1 &&
      !a.IsAssign() && !loc->discardsValue && !loc->GetLocLhs().IsNull() &&
      !loc->GetLocLhs().IsEmptyExpr()) {
    // A return that constrains nothing: the left side gets a fresh value.
    // Through a function pointer without an alias entry the procedure
    // called is not known, so the value is a fresh unknown function's: a
    // path that rests on it stays undecided.
    std::list<Expr> written = loc->WrittenLvalues();
    Expr fresh = ThroughUnknownPointer(loc->GetLocRhs())
                     ? ExprManager::GetParExpr(FreshTemp(), {})
                     : FreshTemp();
    // Every written left side gets the same value, so the names of one object stay equal after the
    // step.
    Transfer(cond, written, std::list<Expr>(written.size(), fresh), {}, backward);
    return;
  }
  std::pair<Expr, std::list<Expr>> details;
  ExprManager::GetCalledProcDetails(loc->GetLocRhs(), details);
  const std::list<Expr>& actuals = details.second;

  if (a.IsRecv() && !a.GetRecvArgs().empty()) {
    // The process receives values nobody constrains.
    std::list<Expr> targets, values;
    for (const Expr& r : a.GetRecvArgs()) {
      // The receive targets are written over the call's parameters, so the actual arguments are
      // put in before they can serve as left sides.
      targets.push_back(ExprManager::ReplaceDummyVars(r, actuals));
      values.push_back(FreshTemp());
    }
    Transfer(cond, targets, values, {}, backward);
    return;
  }
  if (a.IsComplement() && !a.GetSendArgs().empty()) {
    // A message of another component, received by the process.
    ZORVA_ASSERT(s.GetSpecIndex() >= 0 &&
                 static_cast<size_t>(s.GetSpecIndex()) < Database::specLtsCache.size());
    const LtsInfo& lts = Database::specLtsCache[static_cast<size_t>(s.GetSpecIndex())];
    std::list<LtsTrans> out;
    lts.GetOutTrans(lts.GetIdState(s.GetSpecState()), out);
    bool foundComp = false;
    std::list<Expr> targets;
    // The action holds only the sender's side. The variables to fill come from the first receive
    // on the same channel that leaves the current specification state, and there must be one.
    for (const LtsTrans& tr : out) {
      if (!tr.action.IsRecv() || tr.action.GetChannel() != a.GetChannel()) continue;
      for (const Expr& r : tr.action.GetRecvArgs())
        targets.push_back(ExprManager::ReplaceDummyVars(r, actuals));
      foundComp = true;
      break;
    }
    ZORVA_ASSERT(foundComp);
    std::list<Expr> values;
    std::set<Expr> extra;
    for (const Expr& sent : a.GetSendArgs()) {
      Expr t = FreshTemp();
      Expr v = EquationValue(sent);
      // A sent "$0 == $1 + 1" with actual argument n gives the value n + 1 directly; a sent "$0 >
      // 0" gives a fresh t together with the extra condition "t > 0".
      if (!v.IsNull()) {
        values.push_back(ExprManager::ReplaceDummyVarsFromZero(v, WithFront(t, actuals)));
      } else {
        // Only a condition on the value: a fresh name under it.
        values.push_back(t);
        extra.insert(ExprManager::ReplaceDummyVarsFromZero(sent, WithFront(t, actuals)));
      }
    }
    // Targets and values are paired by position, so the receive must take as many values as the
    // message sends.
    ZORVA_ASSERT(targets.size() == values.size());
    Transfer(cond, targets, values, extra, backward);
    return;
  }
  if (a.IsAssign()) {
    std::list<Expr> params = Params(component);
    // The call's left side is also written as the objects its alias entry names.
    auto written = [&](const Expr& lhs) {
      if (lhs != loc->GetLocLhs()) return std::list<Expr>{lhs};
      return loc->WrittenLvalues();
    };
    Expr v = EquationValue(a.GetRhsExpr());
    if (!v.IsNull()) {
      // The fresh name only fills the place of $0 so that the left side can be built; the value
      // itself comes from v, in which $1 is the first parameter.
      std::list<Expr> lhs = written(a.GetConcreteAssignExprs(WithFront(FreshTemp(), params)).first);
      Transfer(cond, lhs, std::list<Expr>(lhs.size(), ExprManager::ReplaceDummies(v, params, 1)), {},
               backward);
      return;
    }
    // The temporary is made once per node and then looked up, so that passes sharing this map use
    // the same name for the assigned value. A new name on each pass would make their conditions
    // speak of unrelated values.
    auto it = tempAssigns.find(node);
    if (it == tempAssigns.end()) {
      Expr t = FreshTemp();
      std::pair<Expr, Expr> c = a.GetConcreteAssignExprs(WithFront(t, params));
      it = tempAssigns.emplace(node, TempAssign{c.first, c.second, t}).first;
    }
    const TempAssign& ta = it->second;
    std::list<Expr> lhs = written(ta.lhs);
    // The condition on the temporary goes in as extra: an action that assigns x under "$0 > 0"
    // sets x to t and adds "t > 0".
    Transfer(cond, lhs, std::list<Expr>(lhs.size(), ta.temp), {ta.rhs}, backward);
  }
}

void CEDagVerifier::StepAssign(ConstLocPtrSet& touched, std::set<Expr>& cond, int node,
                               const ConcCEDag& dag, bool backward, Mode mode) const {
  const Action& a = dag.actLabel[static_cast<size_t>(node)];
  const ContLoc* loc = StateOf(dag, node).GetContLoc();
  ZORVA_ASSERT(a.IsAssign());
  // The action's condition is applied to the assigned expression itself, so it speaks of the
  // values before the assignment, as Transfer expects of extra.
  Expr c = a.GetConcreteAssignExprs(WithFront(loc->GetLocRhs(), Params(component))).second;
  std::list<Expr> written = loc->WrittenLvalues();
  Transfer(cond, written, std::list<Expr>(written.size(), loc->GetLocRhs()), {c}, backward);
  // Branches are collected only while verifying; the other modes need just the changed condition.
  if (mode != Mode::Verify) return;
  Expr e = ExprManager::GetBinaryExpr(loc->GetLocLhs(), loc->GetLocRhs(), kEqualOp);
  auto it = component.exprBranchCache.find(e);
  if (it == component.exprBranchCache.end()) {
    // The seed branches with a predicate on this equality, found once.
    ConstLocPtrSet hits;
    for (const auto& [branch, locPreds] : component.branchPredCache) {
      // One match is enough, so the three loops below stop at the first predicate expression that
      // is equivalent to the equality or to its negation.
      bool hit = false;
      for (auto p = locPreds.begin(); !hit && p != locPreds.end(); ++p)
        for (auto q = p->second.preds.begin(); !hit && q != p->second.preds.end(); ++q)
          for (auto x = q->valToExpr.begin(); !hit && x != q->valToExpr.end(); ++x)
            hit = ExprManager::EquivalentExprs(e, *x) || ExprManager::NegatedExprs(e, *x);
      if (hit) hits.insert(branch);
    }
    // An empty result is stored as well, so an equality that no branch uses is not searched for
    // again.
    it = component.exprBranchCache.emplace(e, hits).first;
  }
  touched.insert(it->second.begin(), it->second.end());
}

void CEDagVerifier::StepBranch(const ConstLocPtrSet& relevant, ConstLocPtrSet& touched,
                               std::set<Expr>& cond, int node, const ConcCEDag& dag,
                               Mode mode) const {
  const ContLoc* loc = StateOf(dag, node).GetContLoc();
  int next = FirstSucc(dag, node);
  // The side that the step took. The successor states live at the current
  // successors; a branch whose two sides meet says nothing.
  auto addTaken = [&]() {
    const ContLoc* n = StateOf(dag, next).GetContLoc();
    const ContLoc* thenLoc = loc->GetTSucc();
    const ContLoc* elseLoc = loc->GetESucc();
    ZORVA_ASSERT(n == thenLoc || n == elseLoc);
    if (thenLoc == elseLoc) return;
    // For a branch on "x > 0", a successor at the then side adds "x > 0" and one at the else side
    // adds its negation.
    cond.insert(n == thenLoc ? loc->GetLocExpr() : ExprManager::NegateExpr(loc->GetLocExpr()));
  };
  switch (mode) {
    case Mode::Verify:
      // A leaf has no successor to show which side was taken, so it adds no condition and does not
      // mark the branch as touched.
      if (next == -1) return;
      addTaken();
      // The branch counts as touched even when its two sides meet and addTaken added nothing.
      touched.insert(loc);
      return;
    case Mode::Eliminate:
      // Branches outside relevant add nothing in this mode, so the result shows whether the
      // remaining ones suffice.
      if (relevant.count(loc) != 0 && next != -1) addTaken();
      return;
    case Mode::Infer:
      // The condition goes in without negation whichever side was taken, and also at a leaf: here
      // the expressions become predicates to track, not facts about the path.
      if (relevant.count(loc) != 0) cond.insert(loc->GetLocExpr());
      return;
  }
  ZORVA_ASSERT(mode == Mode::Infer);
}

// Carries predicates across a step by treating their expressions as one set of conditions, so it
// follows the same rules as verification. The branches touched on the way are dropped.
void CEDagVerifier::UpdatePredSet(const ConstLocPtrSet& relevant, PredSet& preds, int node,
                                  const ConcCEDag& dag, TempAssignMap& tempAssigns,
                                  bool backward) const {
  std::set<Expr> cond;
  for (const Predicate& p : preds.preds) cond.insert(p.valToExpr.begin(), p.valToExpr.end());
  ConstLocPtrSet scratch;
  UpdatePrePost(relevant, scratch, cond, node, dag, tempAssigns, backward, Mode::Infer);
  // The old predicates may be cleared only now, after their expressions were copied into cond and
  // moved across the step.
  preds.Clear();
  const ContLoc* loc = StateOf(dag, node).GetContLoc();
  // Each expression becomes a predicate of its own at this node's location. A predicate with two
  // value expressions therefore comes back as two, even when the step itself changed nothing.
  for (const Expr& e : cond) preds.AddPred(Predicate(e, Predicate::REQUIRED, {loc, 1}));
}

}  // namespace zorva
