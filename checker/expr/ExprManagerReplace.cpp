// Substitution, dummy variables and small operations on calls and sets.
#include "Database.h"
#include "ExprManager.h"
#include "Util.h"
#include "WPComputer.h"

namespace zorva {

namespace {

// The result keeps the order of l, so that the from and to lists still pair up by position after
// both are converted.
std::list<const BasicExpr*> Nodes(const std::list<Expr>& l) {
  std::list<const BasicExpr*> res;
  for (const Expr& e : l) res.push_back(e.GetExpr());
  return res;
}

// Compares printed text, not a stored number. Node text ends in a blank, so it is trimmed first: a
// constant printed as "0 " matches v = 0, while any other spelling of the same value does not.
// Anything that is not an IntConstExpr, or is null, gives false.
bool IsIntConst(const Expr& e, long long v) {
  const auto* c = TryAs<IntConstExpr>(e.GetExpr());
  return c != nullptr && Util::TrimString(c->ToString()) == std::to_string(v);
}

// e with the constant operands of its connectives folded away: the cases
// of a write leave "c && 0" behind when a case cannot hold.
Expr FoldConnectives(const Expr& e) {
  const auto* b = TryAs<BinaryExpr>(e.GetExpr());
  // Recursion goes down through && and || only. A connective below any other operator, such as a
  // comparison, is left as it is.
  if (b == nullptr || (b->op != BinaryExpr::AND && b->op != BinaryExpr::OR)) return e;
  Expr l = FoldConnectives(Expr(b->lhs));
  Expr r = FoldConnectives(Expr(b->rhs));
  // The absorbing constant decides the whole connective, 0 for && and 1 for ||, and the opposite
  // constant is the neutral one. In (a && 1) || (b && 0) the left side folds to a and the right
  // side to 0, which is neutral for ||, so the result is a.
  long long absorbing = b->op == BinaryExpr::AND ? 0 : 1;
  if (IsIntConst(l, absorbing) || IsIntConst(r, absorbing)) return ExprManager::GetIntConstExpr(absorbing);
  if (IsIntConst(l, 1 - absorbing)) return r;
  if (IsIntConst(r, 1 - absorbing)) return l;
  return ExprManager::GetBinaryExpr(l, r, b->op);
}

} // namespace

// Memoized core of the replacement functions. The key holds from, to and e but not the mode, so
// each mode must come with its own cache; sharing one would return formula results for renames.
Expr ExprManager::DoReplace(std::map<ReplaceKey, Expr>& cache, const std::list<Expr>& from,
                            const std::list<Expr>& to, const Expr& e, ReplaceMode mode) {
  ReplaceKey key(from, to, e);
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  BasicExpr* tree =
      WPComputer::Replace(Nodes(from), Nodes(to), e.GetExpr(), mode == ReplaceMode::kFormula);
  // Cases of writes that may hit an lvalue are split at the atoms.
  bool split = mode == ReplaceMode::kFormula && WPComputer::HasCases(tree);
  // LiftCases hands back a separate tree, so the tree it was given still has to be deleted here.
  if (split) {
    BasicExpr* lifted = WPComputer::LiftCases(tree);
    delete tree;
    tree = lifted;
  }
  Expr res(tree);
  delete tree;
  // Cases that the substitution settled leave constants behind.
  if (mode == ReplaceMode::kFormula && res != e) res = FoldConnectives(res);
  // Stored after lifting and folding, so a later hit returns the finished form.
  cache[key] = res;
  return res;
}

Expr ExprManager::ReplaceExpr(const Expr& from, const Expr& to, const Expr& e) {
  return ReplaceExprs(std::list<Expr>{from}, std::list<Expr>{to}, e);
}

Expr ExprManager::ReplaceExprs(const std::list<Expr>& from, const std::list<Expr>& to,
                               const Expr& e) {
  return DoReplace(reg().replaceCache, from, to, e, ReplaceMode::kFormula);
}

// Builds lhs == r with the replacement applied to r alone; lhs stays as given. The equation is put
// together before the cases are lifted, so that a case inside r is split around the whole
// equation. The result is not cached.
Expr ExprManager::EquationBefore(const Expr& lhs, const std::list<Expr>& from,
                                 const std::list<Expr>& to, const Expr& r) {
  BasicExpr* before = WPComputer::Replace(Nodes(from), Nodes(to), r.GetExpr(), true);
  BinaryExpr eq(lhs.GetExpr(), before, BinaryExpr::EQ, -1);
  // eq must not depend on this tree any more, since eq is still read on the next line.
  delete before;
  BasicExpr* lifted = WPComputer::LiftCases(&eq);
  Expr res(lifted);
  delete lifted;
  return FoldConnectives(res);
}

// Rename mode: no cases are lifted and no constants folded, and the results go to a cache of their
// own.
Expr ExprManager::ReplaceExprsFully(const std::list<Expr>& from, const std::list<Expr>& to,
                                    const Expr& e) {
  return DoReplace(reg().replaceFullyCache, from, to, e, ReplaceMode::kRename);
}


// Pairs args with consecutive dummies starting at first: with first = 1 and args x, y, $1 becomes
// x and $2 becomes y. The sum is formed in long long, so it cannot overflow int.
Expr ExprManager::ReplaceDummies(const Expr& e, const std::list<Expr>& args, int first) {
  std::list<Expr> ids;
  for (size_t i = 0; i < args.size(); ++i)
    ids.push_back(GetIdExpr("$" + std::to_string(static_cast<long long>(first) + static_cast<long long>(i))));
  return ReplaceExprsFully(ids, args, e);
}

// Replaces the dummies, then reports each one that is left. With first = 1 and a single argument,
// a $2 in e survives and is an error; so is a dummy brought in by an argument itself.
Expr ExprManager::CheckedDummies(const Expr& e, const std::list<Expr>& args, int first,
                                 bool keepRet) {
  Expr r = ReplaceDummies(e, args, first);
  for (const std::string& s : Util::ComputeAllIdStrs(r.GetExpr())) {
    // Names for which IsVpId holds may also start with '$', but they do not count as dummies here.
    if (s.empty() || s[0] != '$' || Util::IsVpId(s)) continue;
    if (keepRet && s == "$0") continue;
    Util::Error("dummy variable after substitution in " + r.ToString() + "...\n");
  }
  return r;
}

Expr ExprManager::ReplaceDummyVarsFromZero(const Expr& e, const std::list<Expr>& args) {
  return CheckedDummies(e, args, 0, false);
}

// Numbering starts at $1, so a $0 in e is not replaced and gets reported.
Expr ExprManager::ReplaceDummyVars(const Expr& e, const std::list<Expr>& args) {
  return CheckedDummies(e, args, 1, false);
}

Expr ExprManager::ReplaceDummyVarsKeepRet(const Expr& e, const std::list<Expr>& args) {
  return CheckedDummies(e, args, 1, true);
}

// The call must be a ParExpr, else the assertion fails. details.first is overwritten but arguments
// are appended to details.second, so pass an empty list to get just this call's arguments, in
// order.
void ExprManager::GetCalledProcDetails(const Expr& call,
                                       std::pair<Expr, std::list<Expr>>& details) {
  const ParExpr* p = TryAs<ParExpr>(call.GetExpr());
  ZORVA_ASSERT(p != nullptr);
  details.first = Canon(p->proc);
  for (const BasicExpr* a : p->args->data) details.second.push_back(Canon(a));
}

void ExprManager::StringListToExprList(const std::list<std::string>& names,
                                       std::list<Expr>& out) {
  for (const std::string& n : names) out.push_back(GetIdExpr(n));
}

// Each text is trimmed because it ends in a blank: members a and b give "[a,b]", and an empty set
// gives "[]".
std::string ExprManager::ExprSetToString(const std::set<Expr>& s) {
  std::string res = "[";
  for (auto it = s.begin(); it != s.end(); ++it) {
    if (it != s.begin()) res += ",";
    res += Util::TrimString(it->ToString());
  }
  return res + "]";
}

namespace {

// The members of s joined left to right by op; unit when s is empty.
Expr JoinExprSet(const std::set<Expr>& s, long long unit, short op) {
  if (s.empty()) return ExprManager::GetIntConstExpr(unit);
  Expr res = *s.begin();
  // Members a, b, c in set order give (a op b) op c.
  for (auto it = std::next(s.begin()); it != s.end(); ++it)
    res = ExprManager::GetBinaryExpr(res, *it, op);
  return res;
}

} // namespace

// An empty set gives 1, the neutral value of &&.
Expr ExprManager::ConjunctExprSet(const std::set<Expr>& s) {
  return JoinExprSet(s, 1, BinaryExpr::AND);
}

// An empty set gives 0, the neutral value of ||.
Expr ExprManager::DisjunctExprSet(const std::set<Expr>& s) {
  return JoinExprSet(s, 0, BinaryExpr::OR);
}

} // namespace zorva
