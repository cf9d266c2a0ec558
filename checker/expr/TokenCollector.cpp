/*
 * Walks an expression tree and gathers the subexpressions that a mode selects, as expressions or
 * as trimmed text. The Compute queries each pick a mode and go through Collect, which hands a
 * fresh collector to Apply; the traversal calls the node methods back, and these add to the
 * collector's token set. For s.f, ALL_LVS yields s.f and s, while ALL_IDS yields s and f.
 */
#include "TokenCollector.h"

#include "ExprManager.h"
#include "Util.h"

namespace zorva {

namespace {

bool IsMode(int m) {
  return m == TokenCollector::ALL_LVS || m == TokenCollector::ALL_IDS ||
         m == TokenCollector::DEREF_LVS || m == TokenCollector::ID_LVS;
}

std::set<Expr> Collect(const BasicExpr* e, int mode) {
  TokenCollector tc(mode);
  e->Apply(tc);
  return tc.tokens;
}

// Expressions that print alike after trimming become one entry.
std::set<std::string> CollectStrs(const BasicExpr* e, int mode) {
  std::set<std::string> res;
  for (const Expr& t : Collect(e, mode)) res.insert(Util::TrimString(t.ToString()));
  return res;
}

} // namespace

TokenCollector::TokenCollector(int m) : mode(m) { ZORVA_ASSERT(IsMode(m)); }

void TokenCollector::outIdExpr(const IdExpr& n) {
  ZORVA_ASSERT(IsMode(mode));
  if (mode == ALL_LVS || mode == ALL_IDS || mode == ID_LVS) tokens.insert(Expr(&n));
}

void TokenCollector::outBrackExpr(const BrackExpr& n) {
  ZORVA_ASSERT(IsMode(mode));
  if (mode == ALL_LVS) tokens.insert(Expr(&n));
}

// ALL_IDS adds the field name as an identifier expression of its own, since the node holds it as a
// plain name.
void TokenCollector::outDotExpr(const DotExpr& n) {
  ZORVA_ASSERT(IsMode(mode));
  if (mode == ALL_LVS) tokens.insert(Expr(&n));
  else if (mode == ALL_IDS) tokens.insert(ExprManager::GetIdExpr(n.id));
}

void TokenCollector::outArrowExpr(const ArrowExpr& n) {
  ZORVA_ASSERT(IsMode(mode));
  if (mode == ALL_LVS) tokens.insert(Expr(&n));
  else if (mode == ALL_IDS) tokens.insert(ExprManager::GetIdExpr(n.id));
  else if (mode == DEREF_LVS) tokens.insert(Expr(n.expr));
}

void TokenCollector::outUnaryExpr(const UnaryExpr& n) {
  ZORVA_ASSERT(IsMode(mode));
  // Records the pointer, not the dereference: p for *p, just as p->f gives p above. Other unary
  // operators add nothing.
  if (mode == DEREF_LVS && n.op == '*') tokens.insert(Expr(n.expr));
}

// ---- Util queries built on the collector ----

std::set<Expr> Util::ComputeAllLvs(const BasicExpr* e) {
  return Collect(e, TokenCollector::ALL_LVS);
}

std::set<std::string> Util::ComputeAllLvStrs(const BasicExpr* e) {
  return CollectStrs(e, TokenCollector::ALL_LVS);
}

std::set<Expr> Util::ComputeDerefLvs(const BasicExpr* e) {
  return Collect(e, TokenCollector::DEREF_LVS);
}

std::set<std::string> Util::ComputeIdLvStrs(const BasicExpr* e) {
  return CollectStrs(e, TokenCollector::ID_LVS);
}

std::set<std::string> Util::ComputeAllIdStrs(const BasicExpr* e) {
  return CollectStrs(e, TokenCollector::ALL_IDS);
}

// An empty list gives "[]"; a and b give "[a,b]".
std::string Util::ExprListToString(const std::list<const BasicExpr*>& l) {
  std::string res = "[";
  for (auto it = l.begin(); it != l.end(); ++it) {
    if (it != l.begin()) res += ",";
    res += Util::TrimString((*it)->ToString());
  }
  return res + "]";
}

} // namespace zorva
