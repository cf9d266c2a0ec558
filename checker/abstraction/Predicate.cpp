/*
 * Builds, merges and evaluates predicates whose cases exclude one another, with valToExpr and
 * history kept as parallel lists. A valuation picks the true case; unless the prover shows that
 * some case must hold, value 0 means that none does and the cases start at 1. The case list
 * changes first and UpdateValCount follows, except for an empty out predicate, because exhaustive
 * and valNum fix how ToExpr, ToExprSets and the two value searches read or produce a number. Case
 * order is therefore part of what a valuation means.
 */
#include "Predicate.h"

#include "ContLoc.h"
#include "Database.h"
#include "ExprManager.h"
#include "Util.h"

namespace zorva {

namespace {

const BinaryExpr* AsBinary(const Expr& e) { return TryAs<BinaryExpr>(e.GetExpr()); }

Expr Lhs(const BinaryExpr* b) { return Expr(b->lhs); }
Expr Rhs(const BinaryExpr* b) { return Expr(b->rhs); }

// (a d 1) op b
Expr Shifted(const Expr& a, short d, const Expr& b, short op) {
  Expr moved = ExprManager::GetBinaryExpr(a, ExprManager::GetIntConstExpr(1), d);
  return ExprManager::GetBinaryExpr(moved, b, op);
}

}  // namespace

long Predicate::loopBound = 0;

// Starts as non-exhaustive without a prover call, so value 0 stands for the negation of e and 1
// for e.
Predicate::Predicate(const Expr& e, int k, const std::pair<const ContLoc*, int>& origin)
    : valToExpr{e}, kind(k), exhaustive(false), valNum(2) {
  ZORVA_ASSERT(k == REQUIRED || k == TENTATIVE);
  PredHistory h;
  h[origin.first] = origin.second;
  history.push_back(h);
}

// Assumes that none of the cases may hold until UpdateValCount decides. An empty list gives valNum
// 1, so 0 is the single valuation.
Predicate::Predicate(const std::vector<Expr>& exprs, int k, const std::vector<PredHistory>& hist)
    : valToExpr(exprs),
      kind(k),
      exhaustive(false),
      valNum(static_cast<short>(exprs.size() + 1)),
      history(hist) {
  ZORVA_ASSERT(exprs.size() == hist.size());
}

// operator== compares this text, so case order counts there while kind and history do not.
std::string Predicate::ToString() const {
  std::string s = "<";
  for (const Expr& e : valToExpr) s += "( " + e.ToString() + ")";
  return s + ">";
}

// Several cases answer false without a prover call, even if together they cover everything.
bool Predicate::IsValid() const {
  return valToExpr.size() == 1 && ExprManager::ProveValid(valToExpr[0]);
}

bool Predicate::IsUnsat() const {
  return valToExpr.size() == 1 && ExprManager::ProveUnsat(valToExpr[0]);
}

bool Predicate::ContainsAnyLvalue(const std::list<std::string>& names) const {
  for (const Expr& e : valToExpr)
    if (e.ContainsAnyLvalue(names)) return true;
  return false;
}

bool Predicate::ContainsAnyLvalue(const std::set<std::string>& names) const {
  for (const Expr& e : valToExpr)
    if (e.ContainsAnyLvalue(names)) return true;
  return false;
}

void Predicate::UpdateValCount() {
  std::set<Expr> cases(valToExpr.begin(), valToExpr.end());
  // With no premise, this asks whether at least one case must hold. For x > 0 and x <= 0 it does,
  // giving values 0 and 1; x > 0 alone also has two values, 0 for its negation and 1 for the case.
  // A flip of the flag renumbers the cases, so valuations taken earlier no longer fit.
  exhaustive = ExprManager::ProveImplies({}, cases);
  size_t n = valToExpr.size();
  valNum = static_cast<short>(exhaustive ? n : n + 1);
}

void Predicate::ToExpr(short v, std::set<Expr>& out) const {
  int b = CaseOf(v);
  int n = static_cast<int>(valToExpr.size());
  if (b == -1 && !exhaustive) {
    for (const Expr& e : valToExpr) out.insert(ExprManager::NegateExpr(e));
  } else if (b >= 0 && b < n) {
    out.insert(valToExpr[b]);
  } else {
    Util::Error("illegal predicate valuation in ToExpr ...\n");
  }
}

// Returns the cases themselves, not their negations, in the form GetPossibleVals takes as known.
// With two non-exhaustive cases, v = 2 puts case 0 in the first set and case 1 in the second; v =
// 0 leaves the second set empty.
std::pair<std::set<Expr>, std::set<Expr>> Predicate::ToExprSets(short v) const {
  int b = CaseOf(v);
  int n = static_cast<int>(valToExpr.size());
  std::pair<std::set<Expr>, std::set<Expr>> res;
  for (int i = 0; i < n; ++i) (i == b ? res.second : res.first).insert(valToExpr[i]);
  bool inRange = exhaustive ? (b >= 0 && b < n) : (b >= -1 && b < n);
  if (res.second.size() > 1 || (exhaustive && res.second.empty()) || !inRange)
    Util::Error("illegal predicate valuation in ToExprSets ...\n");
  return res;
}

void Predicate::GetPossibleVals(const std::pair<std::set<Expr>, std::set<Expr>>& known,
                                const std::list<Expr>& lhs, const std::list<Expr>& rhs,
                                std::vector<short>& vals) const {
  for (size_t i = 0; i < valToExpr.size(); ++i) {
    // A case holds after the assignment exactly when its rewritten form holds before it, and known
    // describes the state before.
    Expr c = lhs.empty() ? valToExpr[i] : ExprManager::ReplaceExprs(lhs, rhs, valToExpr[i]);
    if (known.second.count(c)) {
      // Cases exclude one another, so a true one rules out the later cases and the value for none.
      vals.push_back(ValOf(i));
      return;
    }
    if (known.first.count(c)) continue;
    // Found in neither set, the case stays possible.
    vals.push_back(ValOf(i));
  }
  if (!exhaustive) vals.push_back(0);
}

// Same scan as GetPossibleVals, but by implication and disjointness against cond. For
// non-exhaustive cases x > 0 and x < 0, cond x > 3 yields 1 alone, while x >= 0 yields 1 and 0.
void Predicate::GetConsistentVals(const Expr& cond, std::vector<short>& vals) const {
  for (size_t i = 0; i < valToExpr.size(); ++i) {
    if (ExprManager::ExprImplies(cond, valToExpr[i])) {
      vals.push_back(ValOf(i));
      return;
    }
    if (ExprManager::DisjointExprs(cond, valToExpr[i])) continue;
    vals.push_back(ValOf(i));
  }
  if (!exhaustive) vals.push_back(0);
}

// A strict comparison already covered by an equality and a comparison on
// its two sides.
bool Predicate::MergeCovered(const Expr& p) const {
  const BinaryExpr* pb = AsBinary(p);
  if (!pb || (pb->op != '>' && pb->op != '<')) return false;
  short op = pb->op;
  short d = op == '>' ? '+' : '-';
  short m = op == '>' ? '<' : '>';
  bool markE = false, markC = false;
  for (const Expr& w : valToExpr) {
    const BinaryExpr* wb = AsBinary(w);
    if (!wb) continue;
    // With a == b and a > b present, a + 1 > b adds nothing: over the integers it holds exactly
    // when one of the two does. The comparison may also be stored as b < a.
    if (wb->op == BinaryExpr::EQ && Shifted(Lhs(wb), d, Rhs(wb), op) == p) markE = true;
    if (wb->op == op && Shifted(Lhs(wb), d, Rhs(wb), op) == p) markC = true;
    if (wb->op == m && Shifted(Rhs(wb), d, Lhs(wb), op) == p) markC = true;
    if (markE && markC) return true;
  }
  return false;
}

// Splits the first case that p narrows by one into the boundary equality.
bool Predicate::MergeSplit(const Expr& p, const PredHistory& hp) {
  const BinaryExpr* pb = AsBinary(p);
  if (!pb) return false;
  short op = pb->op, d, m;
  if (op == '<') {
    d = '+';
    m = '>';
  } else if (op == BinaryExpr::LE) {
    d = '+';
    m = BinaryExpr::GE;
  } else if (op == '>') {
    d = '-';
    m = '<';
  } else if (op == BinaryExpr::GE) {
    d = '-';
    m = BinaryExpr::LE;
  } else {
    return false;
  }
  // Case a < b with p being a + 1 < b becomes a == b - 1 and a + 1 < b. Both parts imply the old
  // case, so they still exclude all the other cases.
  for (Expr& w : valToExpr) {
    const BinaryExpr* wb = AsBinary(w);
    if (!wb) continue;
    Expr a, b;
    if (wb->op == op && Shifted(Lhs(wb), d, Rhs(wb), op) == p) {
      a = Lhs(wb);
      b = Rhs(wb);
    } else if (wb->op == m && Shifted(Rhs(wb), d, Lhs(wb), op) == p) {
      a = Rhs(wb);
      b = Lhs(wb);
    } else {
      continue;
    }
    // For <= and >= the boundary is b itself; a strict comparison excludes b, so its boundary lies
    // one step inside.
    Expr bound = b;
    if (op == '<' || op == '>')
      bound = ExprManager::GetBinaryExpr(b, ExprManager::GetIntConstExpr(1), d == '+' ? '-' : '+');
    w = ExprManager::GetBinaryExpr(a, bound, BinaryExpr::EQ);
    valToExpr.push_back(p);
    history.push_back(hp);
    // push_back may have reallocated valToExpr, so the loop must not go on.
    return true;
  }
  return false;
}

int Predicate::MergeGeneral(const Expr& p, const PredHistory& hp) {
  Expr np = ExprManager::NegateExpr(p);
  bool disjoint = true, implies = true, impliedBy = true, negImplies = true;
  for (const Expr& x : valToExpr) {
    // An equivalent or negated case already separates the same states as p.
    if (ExprManager::EquivalentExprs(p, x) || ExprManager::NegatedExprs(p, x)) return 0;
    if (disjoint && !ExprManager::DisjointExprs(p, x)) disjoint = false;
    if (implies && !ExprManager::ExprImplies(p, x)) implies = false;
    if (impliedBy && !ExprManager::ExprImplies(x, p)) impliedBy = false;
    if (negImplies && !ExprManager::ExprImplies(np, x)) negImplies = false;
  }
  // Also taken for an empty list, where nothing has cleared the flag.
  if (disjoint) {
    valToExpr.push_back(p);
    history.push_back(hp);
    return 1;
  }
  if (implies || negImplies) {
    // Only a single case can be split this way.
    if (valToExpr.size() != 1) return 2;
    Expr x0 = valToExpr[0];
    // From x > 0, p = x > 5 gives the negation of x > 0 and x > 5, leaving 1 to 5 to value 0. The
    // first history entry stays with the negated case.
    valToExpr = {ExprManager::NegateExpr(x0), implies ? p : np};
    history.push_back(hp);
    return 1;
  }
  if (impliedBy) {
    // Every case implies p, so p overlaps them but its negation does not: x > 5 with p = x > 0
    // gains the negation of x > 0.
    valToExpr.push_back(np);
    history.push_back(hp);
    return 1;
  }
  return 2;
}

bool Predicate::Merge(Predicate& o) {
  bool changed = false;
  std::vector<Expr> leftExprs;
  std::vector<PredHistory> leftHist;
  for (size_t i = 0; i < o.valToExpr.size(); ++i) {
    Expr p = o.valToExpr[i];
    PredHistory hp = o.history[i];
    // The two shape tests come first because MergeGeneral would add the negation of a covered p,
    // and could negate a case that MergeSplit divides at its boundary.
    if (MergeCovered(p)) continue;
    if (MergeSplit(p, hp)) {
      changed = true;
      continue;
    }
    int r = MergeGeneral(p, hp);
    if (r == 1) {
      changed = true;
    } else if (r == 2) {
      leftExprs.push_back(p);
      leftHist.push_back(hp);
    }
  }
  ZORVA_ASSERT(leftExprs.size() == leftHist.size());
  // Cases dropped as redundant leave o too, not just the merged ones.
  o.valToExpr = leftExprs;
  o.history = leftHist;
  UpdateValCount();
  return changed;
}

bool Predicate::GetAssignWP(const std::list<Expr>& lhs, const std::list<Expr>& rhs,
                            Predicate& out) const {
  bool res = false;
  std::vector<Expr> exprs;
  std::vector<PredHistory> hist;
  for (size_t i = 0; i < valToExpr.size(); ++i) {
    Expr r = ExprManager::ReplaceExprs(lhs, rhs, valToExpr[i]);
    // Set before constant cases are dropped: x > 0 under x := 5 becomes 5 > 0, is left out as
    // valid, and the result is still true.
    if (r != valToExpr[i]) res = true;
    if (ExprManager::ProveValid(r) || ExprManager::ProveUnsat(r)) continue;
    exprs.push_back(r);
    hist.push_back(history[i]);
  }
  out = Predicate(exprs, kind, hist);
  if (!exprs.empty()) out.UpdateValCount();
  return res;
}

void Predicate::RestrictByExpr(const Expr& cond, Predicate& out) const {
  std::vector<Expr> exprs;
  std::vector<PredHistory> hist;
  Expr notCond = ExprManager::NegateExpr(cond);
  for (size_t i = 0; i < valToExpr.size(); ++i) {
    if (ExprManager::ProveImplies({valToExpr[i]}, {notCond})) continue;
    exprs.push_back(valToExpr[i]);
    hist.push_back(history[i]);
  }
  out = Predicate(exprs, kind, hist);
  // Dropping a case can end exhaustiveness: x > 0 and x <= 0 under cond x > 3 keep x > 0 alone,
  // which needs a value for its negation again.
  if (!exprs.empty()) out.UpdateValCount();
}

void Predicate::CreateFromExprs(const ContLoc* loc, Predicate& out) const {
  const long bound = loopBound > 0 ? loopBound : Database::MAX_PRED_INFER_LOOP;
  std::vector<Expr> exprs;
  std::vector<PredHistory> hist;
  for (size_t i = 0; i < valToExpr.size(); ++i) {
    // Counts change in a copy, so this predicate's own history stays as it was.
    PredHistory h = history[i];
    auto it = h.find(loc);
    if (it == h.end()) {
      h[loc] = 1;
    } else if (it->second > bound) {
      // With bound 2 a case new to loc gets counts 1, 2 and 3, and the fourth entry drops it. This
      // keeps propagation around a loop finite.
      continue;
    } else {
      ++it->second;
    }
    exprs.push_back(valToExpr[i]);
    hist.push_back(h);
  }
  out = Predicate(exprs, kind, hist);
  if (!exprs.empty()) out.UpdateValCount();
}

}  // namespace zorva
