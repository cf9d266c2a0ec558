// Predicates at control locations: seeds from the specification and the
// called abstractions, the backward weakest-precondition step, and the
// useful test of assignments.
#include <list>
#include <set>
#include <utility>
#include <vector>

#include "ContLoc.h"
#include "Database.h"
#include "ExprManager.h"
#include "LocState.h"
#include "LtsTrans.h"
#include "ProcInfo.h"
#include "ProcManager.h"
#include "Util.h"

namespace zorva {

namespace {

// &a == &b.
Expr AddressEquality(const Expr& a, const Expr& b) {
  // This is the aliasing condition: an assignment to one lvalue also writes the other exactly when
  // their addresses are equal.
  return ExprManager::GetBinaryExpr(ExprManager::GetUnaryExpr(a, '&'),
                                    ExprManager::GetUnaryExpr(b, '&'), BinaryExpr::EQ);
}

bool Compatible(const Expr& a, const Expr& b) {
  // Asks in both directions, so callers may pass the two lvalues in either order. It is a filter
  // that avoids seeding address equalities for pairs that cannot match.
  return ExprManager::LvalueCompatible(a, b) || ExprManager::LvalueCompatible(b, a);
}

std::list<Expr> Params(const ProcManager& pm) {
  std::list<Expr> p;
  // The order of taggedParams must be kept, because the dummy variables of the specification are
  // replaced by position in this list.
  ExprManager::StringListToExprList(pm.taggedParams, p);
  return p;
}

void Report(const std::string& what, const ContLoc& loc) {
  // Leaves before the message and the location's text are built, which would be wasted at lower
  // levels.
  if (Database::VERBOSITY_LEVEL < 3) return;
  Util::Message(3, "predicate " + what + " added to control location " + loc.ToString() + "\n");
}

}  // namespace

bool ContLoc::AddPredToVec(const Predicate& p, std::vector<Predicate>& res) {
  Predicate bounded;
  // The predicate is rebuilt for this location first, and both tests below look at that form.
  // AddPred comes last because it changes the stored set. res receives a predicate only when the
  // set took it, so a caller sees what is new and not what was already known.
  p.CreateFromExprs(this, bounded);
  if (bounded.valToExpr.empty()) return false;
  if (Database::USE_LIVE_VARS && !bounded.ContainsAnyLvalue(liveVars)) return false;
  if (!AbsOf(this).preds.AddPred(bounded)) return false;
  res.push_back(bounded);
  return true;
}

void ContLoc::Seed(const Expr& e) {
  // The list is thrown away: the seed stays in the location's own predicate set, and only the true
  // or false result is needed here.
  std::vector<Predicate> scratch;
  if (AddPredToVec(Predicate(e, Predicate::REQUIRED, {this, 1}), scratch)) Report(e.ToString(), *this);
}

void ContLoc::StoreReported(const Predicate& p, std::vector<Predicate>& res) {
  if (AddPredToVec(p, res)) Report(p.ToString(), *this);
}

void ContLoc::AddPredsAssign(const std::set<std::pair<Expr, Expr>>& specAssigns,
                             const ProcManager& pm) {
  std::list<Expr> params = Params(pm);
  for (const auto& sa : specAssigns) {
    Expr s = ExprManager::ReplaceDummyVars(sa.first, params);
    // A specification assignment whose left side cannot be this location's target says nothing
    // about it, so neither of the two seeds below is made.
    if (!Compatible(locLhs, s)) continue;
    Seed(AddressEquality(locLhs, s));
    std::list<Expr> vals = params;
    // The assigned value goes in front of the parameters. With parameters a and b and right side x
    // the list is x, a, b, so position 0 is the value and the parameters follow from position 1.
    vals.push_front(locRhs);
    Seed(ExprManager::ReplaceDummyVarsFromZero(sa.second, vals));
  }
}

void ContLoc::AddPredsCall(const std::set<std::pair<Expr, Expr>>& specAssigns,
                           const ProcManager& pm) {
  if (locType != CALL)
    Util::Error("trying to get components of non-procedure call : " + ToString() + "\n");
  std::pair<Expr, std::list<Expr>> details;
  ExprManager::GetCalledProcDetails(locRhs, details);
  const std::list<Expr>& args = details.second;
  std::list<Expr> params = Params(pm);
  std::list<Expr> specLhs;
  // Replaced once with the caller's parameters, then compared with every assignment of the called
  // abstractions and with the call's own target.
  for (const auto& sa : specAssigns) specLhs.push_back(ExprManager::ReplaceDummyVars(sa.first, params));
  for (const auto& gl : GetCallAbsGuards(details.first)) {
    // Guards and actions of the called abstraction are written over its own parameters, so they
    // take the call's arguments, while the specification takes the parameters of pm.
    Seed(ExprManager::ReplaceDummyVars(gl.first, args));
    for (const Action& a : Database::GetSpecLts(gl.second).acts) {
      if (!a.IsAssign()) continue;
      Expr l = ExprManager::ReplaceDummyVars(a.GetLhsExpr(), args);
      for (const Expr& s : specLhs)
        if (Compatible(l, s)) Seed(AddressEquality(l, s));
    }
  }
  for (const Expr& s : specLhs)
    if (Compatible(locLhs, s)) Seed(AddressEquality(locLhs, s));
}

void ContLoc::AddPredsReturn(const std::set<Expr>& specReturns, const ProcManager& pm) {
  // A return without a value has nothing to compare with the specification's return expressions.
  if (locExpr.IsEmptyExpr()) return;
  std::list<Expr> vals = Params(pm);
  vals.push_front(locExpr);
  for (const Expr& r : specReturns) Seed(ExprManager::ReplaceDummyVarsFromZero(r, vals));
}

void ContLoc::UpdatePreds(const PredVecPair& arg, std::vector<Predicate>& res) {
  switch (locType) {
    case ASSIGN: UpdatePredsAssign(arg, res); return;
    case CALL: UpdatePredsCall(arg, res); return;
    case BRANCH: UpdatePredsBranch(arg, res); return;
    case RETURN:
    case FINAL: ZORVA_ASSERT(arg.first.empty() && arg.second.empty() && res.empty()); return;
    default: ZORVA_UNREACHABLE("a location of an unknown type");
  }
}

void ContLoc::UpdatePredsAssign(const PredVecPair& arg, std::vector<Predicate>& res) {
  for (const Predicate& p : arg.first) {
    Predicate w;
    std::list<Expr> written = WrittenLvalues();
    // Each written lvalue is replaced by the same right side, so the second list repeats locRhs to
    // match the first in length. For x = y + 1, the predicate x > 3 becomes y + 1 > 3.
    bool changed = p.GetAssignWP(written, std::list<Expr>(written.size(), locRhs), w);
    // REQUIRED is kept through any number of assignments, while another kind grows by one at each,
    // so it tells how many assignments the predicate has crossed.
    w.kind = p.kind == Predicate::REQUIRED ? Predicate::REQUIRED : p.kind + 1;
    if (changed) useful = true;
    StoreReported(w, res);
  }
}

void ContLoc::UpdatePredsCall(const PredVecPair& arg, std::vector<Predicate>& res) {
  // Predicates pass backwards over a call unchanged; no weakest precondition is taken for what the
  // call may write.
  for (const Predicate& p : arg.first) StoreReported(p, res);
}

void ContLoc::UpdatePredsBranch(const PredVecPair& arg, std::vector<Predicate>& res) {
  // This must be decided before the two sides are stored, since the test for an empty set would
  // otherwise see their predicates.
  bool seedCond = Database::INIT_SEEDS_FROM_SPEC &&
                  (Database::CONF_TYPE == Database::CONF_LTL ||
                   Database::CONF_TYPE == Database::CONF_SEAW || AbsOf(this).preds.preds.empty());
  if (seedCond && (!Database::PREDS_FROM_SPEC || useful))
    StoreReported(Predicate(locExpr, Predicate::TENTATIVE, {this, 1}), res);
  // The first list belongs to the branch where the condition holds and the second to the one where
  // it fails, hence the negated condition for the second.
  UpdatePredsBranchSide(arg.first, locExpr, res);
  UpdatePredsBranchSide(arg.second, ExprManager::NegateExpr(locExpr), res);
}

void ContLoc::UpdatePredsBranchSide(const std::vector<Predicate>& side, const Expr& cond,
                                    std::vector<Predicate>& res) {
  for (const Predicate& p : side) {
    Predicate r;
    p.RestrictByExpr(cond, r);
    if (!r.valToExpr.empty()) StoreReported(r, res);
  }
}

void ContLoc::ComputeUseful(const ProcManager& pm) {
  // The flag is only ever raised here, never cleared, so a mark set by UpdatePredsAssign survives.
  if (locType != ASSIGN) return;
  if (!Database::NO_USELESS_LOCS || (Database::CHECK_INVALID_PTR_DEREF && !GetDerefPtrExprs().empty())) {
    useful = true;
    return;
  }
  // Tries the valid valuations of the location's predicates one by one and stops at the first
  // under which the specification has a matching assignment action. The result depends on the
  // predicates present at the time of the call.
  for (PredVal v = AbsOf(this).preds.FirstVal(); AbsOf(this).preds.IsValidVal(v); v = AbsOf(this).preds.NextVal(v)) {
    std::set<Expr> facts;
    AbsOf(this).preds.ValToExprs(v.vals, facts);
    std::set<Action> acts;
    Database::GetSpecAssignActions(locLhs, locRhs, pm.taggedParams, facts, acts);
    if (!acts.empty()) {
      useful = true;
      return;
    }
  }
}

}  // namespace zorva
