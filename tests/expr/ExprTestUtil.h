// Small builders shared by the expression tests.
#ifndef ZORVA_TESTS_EXPRTESTUTIL_H
#define ZORVA_TESTS_EXPRTESTUTIL_H

#include <list>
#include <memory>
#include <set>
#include <string>

#include "Database.h"
#include "ExprManager.h"
#include "Util.h"

namespace zorva {

// Access to the private parts of the expression manager.
struct ExprManagerTestAccess {
  static int Equivalent(const Expr& a, const Expr& b) { return ExprManager::EquivalentSyntactic(a, b); }
  static int Negated(const Expr& a, const Expr& b) { return ExprManager::NegatedSyntactic(a, b); }
  static int Disjoint(const Expr& a, const Expr& b) { return ExprManager::DisjointSyntactic(a, b); }
  static int Implies(const Expr& a, const Expr& b) { return ExprManager::ImpliesSyntactic(a, b); }
  // The groups are delivered through out, not as a return value.
  static void Partition(const std::set<Expr>& s, std::set<std::set<Expr>>& out) {
    ExprManager::PartitionByLvalues(s, out);
  }
  // Looks the pair up in the order given and computes nothing, so a test can tell whether an
  // earlier Disjoint call left an entry.
  static bool InDisjointCache(const Expr& a, const Expr& b) {
    return ExprManager::InCache(ExprManager::reg().disjointCache, a, b);
  }
  static bool HasIntConst(long long v) { return ExprManager::reg().intConstExprs.count(v) != 0; }
  static size_t ReplaceCacheSize() { return ExprManager::reg().replaceCache.size(); }
  static size_t TypeCacheSize() { return ExprManager::reg().typeCache.size(); }
  static bool EvalConstant(short op, long long a, long long b, long long& v) {
    return ExprManager::EvalConstant(op, a, b, v);
  }
};

namespace test {

inline Expr Id(const std::string& n) { return ExprManager::GetIdExpr(n); }
inline Expr C(long long v) { return ExprManager::GetIntConstExpr(v); }
// Takes the operator between its operands so that tests read like the expression; the manager
// expects it last.
inline Expr B(const Expr& l, int op, const Expr& r) {
  return ExprManager::GetBinaryExpr(l, r, static_cast<short>(op));
}
inline Expr U(char op, const Expr& e) { return ExprManager::GetUnaryExpr(e, op); }
// ToString leaves a blank at the end, as in "x + 1 ", and TrimString cuts it off.
inline std::string T(const Expr& e) { return Util::TrimString(e.ToString()); }

// Operators of one character are passed as that character; these codes lie above the char range
// and so cannot collide with them.
constexpr int LE = 267, GE = 268, EQ = 269, NE = 270, AND = 272, OR = 273, SHL = 265, SHR = 266;

// Raw (uninterned) trees; the test owns them.
using Raw = std::unique_ptr<BasicExpr>;
inline Raw RId(const std::string& n, int ck = -1) { return Raw(new IdExpr(n, ck)); }
inline Raw RInt(long long v) { return Raw(new IntConstExpr(v, -1)); }
// Tests pass temporaries that die at the end of the statement, so the node must hold its own
// copies of both operands.
inline Raw RBin(const Raw& l, int op, const Raw& r) {
  return Raw(new BinaryExpr(l.get(), r.get(), static_cast<short>(op), -1));
}
inline Raw RUn(char op, const Raw& e) { return Raw(new UnaryExpr(e.get(), op, -1)); }

// Keeps an option at a value for one scope.
template <class T>
struct OptionScope {
  T& ref;
  T saved;
  // The old value is saved before the new one is set. The caches are emptied after the change, so
  // that no result computed under the other setting is reused.
  OptionScope(T& r, T v) : ref(r), saved(r) {
    ref = v;
    ExprManager::ClearCaches();
  }
  // Restores first and clears second, for the same reason. The option must outlive this object,
  // which keeps only a reference.
  ~OptionScope() {
    ref = saved;
    ExprManager::ClearCaches();
  }
};

}  // namespace test
}  // namespace zorva

#endif
