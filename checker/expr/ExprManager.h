#ifndef ZORVA_EXPRMANAGER_H
#define ZORVA_EXPRMANAGER_H

#include <list>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Expr.h"

namespace zorva {

// Registry of canonical expression nodes, their normal forms, syntactic
// judgements, implication questions and substitution. Static only.
class ExprManager {
public:
  // Interning and builders.
  static const BasicExpr* Intern(const BasicExpr* e);
  static Expr GetIdExpr(const std::string& name);
  static Expr GetIntConstExpr(const long long& val);
  static Expr GetConstExpr(const std::string& val);
  static Expr GetStrExpr(const std::string& val);
  static Expr GetBrackExpr(const Expr& array, const Expr& index);
  static Expr GetParExpr(const Expr& proc, const std::list<Expr>& args);
  static Expr GetDotExpr(const Expr& expr, const std::string& id);
  static Expr GetArrowExpr(const Expr& expr, const std::string& id);
  static Expr GetEmptyExpr();
  static Expr GetUnaryExpr(const Expr& expr, char op);
  static Expr GetBinaryExpr(const Expr& lhs, const Expr& rhs, short op);
  static void ClearCaches();

  // Operand analysis: fills ((first, second), operator) and returns the
  // class 0 to 3, or -1.
  static int AnalyseExpr(const Expr& e,
                         std::pair<std::pair<const BasicExpr*, const BasicExpr*>, short>& res);
  // 1 valid, 0 unsatisfiable, 2 two-valued, 3 unconstrained, -1 undecided.
  static int GetTypeSyntactic(const Expr& e);
  static bool LvalueCompatible(const Expr& a, const Expr& b);

  // Implication and validity.
  static bool ProveImplies(const std::set<Expr>& ante, const std::set<Expr>& cons);
  static bool ProveImpliesNoSyntactic(const std::set<Expr>& ante, const std::set<Expr>& cons);
  static bool ProveValid(const Expr& e);
  static bool ProveUnsat(const Expr& e);
  static bool EquivalentExprs(const Expr& a, const Expr& b);
  static bool NegatedExprs(const Expr& a, const Expr& b);
  static bool DisjointExprs(const Expr& a, const Expr& b);
  static bool ExprImplies(const Expr& a, const Expr& b);
  static Expr NegateExpr(const Expr& e);
  static void NegateExprSet(const std::set<Expr>& src, std::set<Expr>& dst);

  // Substitution and call details.
  static Expr ReplaceExpr(const Expr& from, const Expr& to, const Expr& e);
  static Expr ReplaceExprs(const std::list<Expr>& from, const std::list<Expr>& to, const Expr& e);
  static Expr ReplaceExprsFully(const std::list<Expr>& from, const std::list<Expr>& to, const Expr& e);
  // The formula lhs == r', where r' is the value of term r before the
  // assignment from = to: the weakest-precondition substitution of a term,
  // with the cases of writes that may hit its lvalues split at the
  // equation.
  static Expr EquationBefore(const Expr& lhs, const std::list<Expr>& from,
                             const std::list<Expr>& to, const Expr& r);
  static Expr ReplaceDummies(const Expr& e, const std::list<Expr>& args, int first);
  static Expr ReplaceDummyVarsFromZero(const Expr& e, const std::list<Expr>& args);
  static Expr ReplaceDummyVars(const Expr& e, const std::list<Expr>& args);
  static Expr ReplaceDummyVarsKeepRet(const Expr& e, const std::list<Expr>& args);
  static void GetCalledProcDetails(const Expr& call, std::pair<Expr, std::list<Expr>>& details);
  static void StringListToExprList(const std::list<std::string>& names, std::list<Expr>& out);
  static std::string ExprSetToString(const std::set<Expr>& s);
  static Expr ConjunctExprSet(const std::set<Expr>& s);
  static Expr DisjunctExprSet(const std::set<Expr>& s);

private:
  friend struct ExprManagerTestAccess;

  // An implication question as the creation numbers of its antecedents,
  // a separator, then those of its consequents.
  using Question = std::vector<long long>;
  static Question MakeQuestion(const std::set<Expr>& ante, const std::set<Expr>& cons);
  struct QuestionHash {
    size_t operator()(const Question& q) const;
  };
  using ReplaceKey = std::tuple<std::list<Expr>, std::list<Expr>, Expr>;
  using Analysis = std::pair<std::pair<const BasicExpr*, const BasicExpr*>, short>;

  static Expr Register(BasicExpr* node);
  static Expr Canon(const BasicExpr* node) { return Expr(node, Expr::Canonical()); }
  static Expr FoldUnary(const Expr& e, char op);
  static Expr NegateOperand(const Expr& e);
  static Expr FoldBinary(const Expr& l, const Expr& r, short op);
  // a op b on two constants, wrapping modulo 2^64; false when it has no
  // value (division or remainder by zero, or of the smallest value by -1).
  static bool EvalConstant(short op, long long a, long long b, long long& v);
  static int ComputeType(const Expr& e, bool& remember);

  static std::pair<bool, bool> ProveImpliesSyntactic(const std::set<Expr>& ante,
                                                     const std::set<Expr>& cons);
  static bool ProveDisjunctionValid(const std::set<Expr>& cons);
  static bool ProveConjunctionUnsat(const std::set<Expr>& ante);
  static void PartitionByLvalues(const std::set<Expr>& s, std::set<std::set<Expr>>& out);
  // The lvalue texts of an expression, kept by canonical node.
  static const std::set<std::string>& LvalueStrs(const Expr& e);
  static int EquivalentSyntactic(const Expr& a, const Expr& b);
  static int NegatedSyntactic(const Expr& a, const Expr& b);
  static int DisjointSyntactic(const Expr& a, const Expr& b);
  // The same, given the syntactic types of a and b.
  static int DisjointSyntactic(const Expr& a, const Expr& b, int ta, int tb);
  static int ImpliesSyntactic(const Expr& a, const Expr& b);
  // Related expressions of each expression, by its canonical node.
  struct ExprHash {
    size_t operator()(const Expr& e) const { return std::hash<const BasicExpr*>()(e.GetExpr()); }
  };
  using RelationCache = std::unordered_map<Expr, std::set<Expr>, ExprHash>;
  static bool InCache(const RelationCache& c, const Expr& a, const Expr& b);
  static int Recall(const Question& q);
  static bool Remember(const Question& q, bool res);
  static bool AskProver(const std::set<Expr>& ante, const std::set<Expr>& cons);
  enum class ReplaceMode { kFormula, kRename };
  static Expr DoReplace(std::map<ReplaceKey, Expr>& cache, const std::list<Expr>& from,
                        const std::list<Expr>& to, const Expr& e, ReplaceMode mode);
  static Expr CheckedDummies(const Expr& e, const std::list<Expr>& args, int first, bool keepRet);

  // The registry and the caches. Built on first use, so that expressions
  // may be made during static initialisation elsewhere.
  struct Registry {
    // Registry, never emptied.
    std::unordered_set<const BasicExpr*> allExprs;
    std::map<std::string, Expr> idExprs;
    std::map<long long, Expr> intConstExprs;
    std::map<std::string, Expr> constExprs;
    std::map<std::string, Expr> strExprs;
    std::map<std::pair<Expr, Expr>, Expr> brackExprs;
    std::map<std::pair<Expr, std::list<Expr>>, Expr> parExprs;
    std::map<std::pair<Expr, std::string>, Expr> dotExprs;
    std::map<std::pair<Expr, std::string>, Expr> arrowExprs;
    std::map<std::pair<Expr, char>, Expr> unaryExprs;
    std::map<std::pair<std::pair<Expr, Expr>, short>, Expr> binaryExprs;
    std::unordered_map<const BasicExpr*, std::set<std::string>> lvalueStrs;
    // Caches, emptied by ClearCaches.
    RelationCache equivalentCache;
    RelationCache negatedCache;
    RelationCache impliesCache;
    RelationCache disjointCache;
    std::unordered_set<Question, QuestionHash> provenCache;
    std::unordered_set<Question, QuestionHash> refutedCache;
    std::map<ReplaceKey, Expr> replaceFullyCache;
    std::map<ReplaceKey, Expr> replaceCache;
    std::unordered_map<const BasicExpr*, int> typeCache;  // by canonical node
    // Answers of ProveValid and ProveUnsat by canonical node: each stands
    // for the question it asked, which the caches above keep answered.
    std::unordered_map<const BasicExpr*, bool> validCache;
    std::unordered_map<const BasicExpr*, bool> unsatCache;
  };
  static Registry& reg();
  static const BasicExpr* emptyExpr;
  static long long nextSerial;
};

} // namespace zorva

#endif
