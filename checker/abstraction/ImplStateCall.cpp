// The successor rule of call locations: exit, assertions and abstracted
// calls through their specification processes.
#include "ImplState.h"

#include <list>

#include "ContLoc.h"
#include "Database.h"
#include "ExprManager.h"
#include "LtsTrans.h"
#include "ProcInfo.h"
#include "ProcManager.h"
#include "Util.h"

namespace zorva {

namespace {

// No fact mentions the new name yet, so it stands for an arbitrary value until a caller adds a
// constraint on it.
Expr FreshId() { return ExprManager::GetIdExpr(Util::NewTempVar()); }

// The actual arguments with t in front: "$0" stands for t, "$1" ... for
// the arguments.
std::list<Expr> WithFront(const Expr& t, const std::list<Expr>& args) {
  std::list<Expr> res = args;
  res.push_front(t);
  return res;
}

bool MentionsRet(const Expr& e) {
  return !e.IsNull() && Util::ComputeAllIdStrs(e.GetExpr()).count("$0") != 0;
}

}  // namespace

void ImplState::GetSuccsAndActionsCall(const std::set<Action>& envAssigns,
                                       const std::set<Action>& envMsgs, ImplSuccMap& out) const {
  const ContLoc* loc = GetContLoc();
  const std::set<Expr>& facts = GetFacts();
  std::pair<Expr, std::list<Expr>> details;
  ExprManager::GetCalledProcDetails(loc->GetLocRhs(), details);
  std::string callee = Util::TrimString(details.first.ToString());

  // The cases are tested in order, and the first three return before environment writes or pointer
  // checks are considered. A call first enters its abstraction at this same location, then later
  // states walk the process until a return moves on to the next location.
  if (callee == Database::EXIT_PROC) {
    // The component stays here for ever.
    AddSuccAndActions(this, this, {ActionManager::GetProcEpsilonAction(GetCompIndex())}, out);
    return;
  }
  // With the check switched off, the assertion procedure is handled like any other abstracted
  // call.
  if (Database::CHECK_ASSERTION_FAILURE && callee == Database::ASSERT_PROC) {
    HandleAssertionFailure(out);
    return;
  }
  if (specState == -1) {
    EnterCallAbs(facts, out);
    return;
  }
  WalkCallAbs(envAssigns, envMsgs, facts, details.second, out);
  HandleEnvAssigns(envAssigns, specState, specInfo, out);
  HandleInvalidPtrDeref(out);
}

void ImplState::EnterCallAbs(const std::set<Expr>& facts, ImplSuccMap& out) const {
  ContLoc* loc = GetContLoc();
  Action eps = ActionManager::GetProcEpsilonAction(GetCompIndex());
  std::set<std::string> names =
      loc->GetProcInfo()->GetCallProcAbs(loc->GetLocRhs(), loc->GetAbsCallee(), facts);
  for (const std::string& n : names) {
    const LtsInfo& lts = Database::GetSpecLts(n);
    // The valuation is unchanged, and the process starts in the state that bears its own name.
    // Each abstraction that fits the facts gives one silent step; if none fits, the state gets no
    // successor here.
    const ImplState* t = loc->GetImplState(pval, lts.GetStateId(lts.name), lts.specInfo);
    AddSuccAndActions(this, t, {eps}, out);
  }
}

void ImplState::WalkCallAbs(const std::set<Action>& envAssigns, const std::set<Action>& envMsgs,
                            const std::set<Expr>& facts, const std::list<Expr>& args,
                            ImplSuccMap& out) const {
  ContLoc* loc = GetContLoc();
  ZORVA_ASSERT(specInfo >= 0 && static_cast<size_t>(specInfo) < Database::specLtsCache.size());
  const LtsInfo& lts = Database::specLtsCache[specInfo];
  std::string here = lts.GetIdState(specState);
  std::list<LtsTrans> trans;
  lts.GetOutTrans(here, trans);
  for (const LtsTrans& tr : trans) {
    const Action& x = tr.action;
    // Return actions and the stop state must go together, and either one without the other is
    // reported as an error in the specification.
    bool stop = tr.finalState == Database::STOP_STATE;
    if (stop && !x.IsReturn())
      Util::Error("ERROR: specification process " + lts.name + " reaches " +
                  Database::STOP_STATE + " on action " + x.ToString() +
                  ", which is not a return action ...\n");
    if (!stop && x.IsReturn())
      Util::Error("ERROR: specification process " + lts.name + " takes return action " +
                  x.ToString() + " from state " + here + " to state " + tr.finalState +
                  " instead of " + Database::STOP_STATE + " ...\n");
    // The stop state gets no position of its own, because a return leaves the process and its
    // targets carry no specification part.
    if (stop) {
      CallReturnStep(x, facts, args, out);
      continue;
    }
    int s = lts.GetStateId(tr.finalState);
    if (x.IsAssign()) {
      CallAssignStep(x, s, facts, args, out);
    } else if (x.IsBcast() || x.IsSend()) {
      // Messages and silent steps write nothing, so the target keeps the valuation and only the
      // process position moves. Assignments and receives with arguments have to compute new
      // valuations instead.
      CallMessageStep(x, loc->GetImplState(pval, s, specInfo), args, out);
    } else if (x.IsRecv()) {
      CallRecvStep(x, s, envAssigns, envMsgs, args, out);
    } else {
      // The process's own silent action is replaced by that of this component, so the step is
      // labelled like its other silent steps.
      Action shown = x.IsEpsilon() ? ActionManager::GetProcEpsilonAction(GetCompIndex()) : x;
      AddSuccAndActions(this, loc->GetImplState(pval, s, specInfo), {shown}, out);
    }
  }
}

void ImplState::CallReturnStep(const Action& x, const std::set<Expr>& facts,
                               const std::list<Expr>& args, ImplSuccMap& out) const {
  ContLoc* loc = GetContLoc();
  // The name t stands for the returned value, and ret is what the specification says about it.
  // With actual argument x, a return expression "$0 == $1 + 1" gives the fact t == x + 1, while
  // the action shown keeps "$0 == x + 1".
  Expr t = FreshId();
  Expr ret = x.GetConcreteReturnExpr(WithFront(t, args));
  if (ret.IsEmptyExpr() || ret.ToString() == "! ") {
    // The component's own return is not this one: the step is silent.
    Action act = ActionManager::GetProcEpsilonAction(GetCompIndex());
    Expr lhs = loc->GetLocLhs();
    if (loc->discardsValue || lhs.IsNull() || lhs.IsEmptyExpr()) {
      // Nothing is written, so only the move to the next location can change the valuation.
      AddSuccsToLoc(loc->GetTSucc(), Expr(), {act}, out);
    } else {
      // Nothing constrains the value: the left side gets a fresh one.
      std::list<Expr> written = loc->WrittenLvalues();
      // Every written lvalue receives the same t, which keeps aliases of one object equal. The
      // right-hand list is built to the length of the left one.
      AddSuccsByAssign(loc->GetTSucc(), written, std::list<Expr>(written.size(), t), {}, {act}, -1,
                       -1, out);
    }
    return;
  }
  std::set<Expr> stepFacts = facts;
  // These facts serve only to match specification actions. The constraint reaches the feasibility
  // test through the extra set passed to HandleAssign, so it has to be given in both places.
  stepFacts.insert(ret);
  Expr cond = ExprManager::ReplaceDummyVarsKeepRet(x.GetRetExpr(), args);
  Expr lhs = loc->GetLocLhs();
  // A call whose value nobody reads still constrains a fresh name.
  std::set<Expr> aliases = loc->GetLhsAliases();
  // The aliases describe a left side that is not being written, so they are cleared along with it.
  if (lhs.IsNull() || lhs.IsEmptyExpr()) {
    lhs = FreshId();
    aliases.clear();
  }
  HandleAssign(loc->GetTSucc(), lhs, t, stepFacts, cond, {ret}, -1, -1, out, aliases);
}

void ImplState::CallAssignStep(const Action& x, int target, const std::set<Expr>& facts,
                               const std::list<Expr>& args, ImplSuccMap& out) const {
  Expr t = FreshId();
  std::pair<Expr, Expr> concrete = x.GetConcreteAssignExprs(WithFront(t, args));
  std::set<Expr> stepFacts = facts;
  stepFacts.insert(concrete.second);
  Expr cond = ExprManager::ReplaceDummyVarsKeepRet(x.GetRhsExpr(), args);
  // The state stays at the call location and takes the target position in the process. Only the
  // lvalue named by the action is written, as no aliases are passed.
  HandleAssign(GetContLoc(), concrete.first, t, stepFacts, cond, {concrete.second}, target,
               specInfo, out);
}

void ImplState::CallMessageStep(const Action& x, const ImplState* target,
                                const std::list<Expr>& args, ImplSuccMap& out) const {
  std::list<Expr> sent;
  // Formal arguments become the caller's expressions, but "$0" stays as the placeholder for the
  // sent value: "$0 == $1" with actual argument x becomes "$0 == x". CallRecvStep later puts a
  // fresh name in its place.
  for (const Expr& a : x.GetSendArgs()) sent.push_back(ExprManager::ReplaceDummyVarsKeepRet(a, args));
  int kind = x.IsBcast() ? BasicAction::ACTION_BCAST : BasicAction::ACTION_SEND;
  AddSuccAndActions(this, target, {Action(kind, x.GetChannel(), sent)}, out);
}

void ImplState::CallRecvStep(const Action& x, int target, const std::set<Action>& envAssigns,
                             const std::set<Action>& envMsgs, const std::list<Expr>& args,
                             ImplSuccMap& out) const {
  ContLoc* loc = GetContLoc();
  const std::list<Expr>& recvArgs = x.GetRecvArgs();
  // Without arguments nothing is written, so the valuation stays, and the step can pair with
  // either a broadcast or a send on the channel.
  if (recvArgs.empty()) {
    std::set<Action> acts{
        Action(BasicAction::ACTION_BCAST, x.GetChannel(), std::list<Expr>()).Complement(),
        Action(BasicAction::ACTION_SEND, x.GetChannel(), std::list<Expr>()).Complement()};
    AddSuccAndActions(this, loc->GetImplState(pval, target, specInfo), acts, out);
    return;
  }
  std::list<Expr> lvals;
  for (const Expr& a : recvArgs) {
    if (MentionsRet(a))
      Util::Error("ERROR: receive action " + x.ToString() +
                  " uses $0 in an argument; a receive writes its arguments and has no "
                  "return value ...\n");
    lvals.push_back(ExprManager::ReplaceDummyVars(a, args));
  }
  // With no environment given, the received values are unknown: receiving into a and b writes two
  // unrelated fresh names. If there are environment writes but no messages, neither this block nor
  // the loop below adds a step.
  if (envAssigns.empty() && envMsgs.empty()) {
    std::list<Expr> fresh;
    for (size_t i = 0; i < lvals.size(); ++i) fresh.push_back(FreshId());
    AddSuccsByAssign(loc, lvals, fresh, {}, {Action(BasicAction::ACTION_RECV, x.GetChannel(), lvals)},
                     target, specInfo, out);
  }
  for (const Action& m : envMsgs) {
    if (m.GetChannel() != x.GetChannel()) continue;
    const std::list<Expr>& sent = m.GetSendArgs();
    // The counts must agree because each sent value is paired by position with one written lvalue.
    if (sent.size() != recvArgs.size())
      Util::Error("ERROR: mismatch in number of channel arguments ...\nHINT: inspect receive %s "
                  "and broadcase or send %s\n",
                  x.ToString().c_str(), m.ToString().c_str());
    std::list<Expr> fresh;
    std::set<Expr> extra;
    for (const Expr& a : sent) {
      Expr tk = FreshId();
      fresh.push_back(tk);
      // A sent argument "$0 == 5" becomes the fact t1 == 5, and the lvalue at the same position is
      // assigned t1. The valuations reached therefore agree with what was sent.
      extra.insert(ExprManager::ReplaceDummyVarsFromZero(a, WithFront(tk, args)));
    }
    AddSuccsByAssign(loc, lvals, fresh, extra, {m.Complement()}, target, specInfo, out);
  }
}

void ImplState::HandleAssertionFailure(ImplSuccMap& out) const {
  ContLoc* loc = GetContLoc();
  const ProcManager* pm = GetProcManager();
  Action eps = ActionManager::GetProcEpsilonAction(GetCompIndex());
  // Only the assertion selected for checking is examined; the others are passed silently, whatever
  // the facts say.
  if (loc != pm->checkLoc) {
    AddSuccsToLoc(loc->GetTSucc(), Expr(), {eps}, out);
    return;
  }
  std::pair<Expr, std::list<Expr>> details;
  ExprManager::GetCalledProcDetails(loc->GetLocRhs(), details);
  if (details.second.size() != 1)
    Util::Error("ERROR: the assertion checked at " + loc->ToString() + " takes " +
                std::to_string(details.second.size()) + " arguments instead of one ...\n");
  // The assertion passes only if the facts prove its argument. Undecided facts lead to the failure
  // action and the final location, and the state gets one of the two outcomes, not both.
  if (ExprManager::ProveImplies(GetFacts(), {details.second.front()})) {
    AddSuccsToLoc(loc->GetTSucc(), Expr(), {eps}, out);
  } else {
    AddSuccsToLoc(pm->finalLoc, Expr(), {ActionManager::GetAssertionFailureAction()}, out);
  }
}

}  // namespace zorva
