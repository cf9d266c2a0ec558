// State/event LTL formulas: working trees, canonical nodes and their
// registry.
#ifndef ZORVA_LTLFORMULA_H
#define ZORVA_LTLFORMULA_H

#include <list>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>

#include "Action.h"
#include "Expr.h"

namespace zorva {

// One formula node. Working trees own their operands; canonical nodes are
// made by LtlManager only, share their operands and are never destroyed.
class BasicLtl {
 public:
  static constexpr int LTL_NONE = 8500;
  static constexpr int LTL_PROP = 8510;
  static constexpr int LTL_ACTION = 8520;
  static constexpr int LTL_NOT = 8530;
  static constexpr int LTL_AND = 8540;
  static constexpr int LTL_OR = 8550;
  static constexpr int LTL_X = 8560;
  static constexpr int LTL_G = 8570;
  static constexpr int LTL_F = 8580;
  static constexpr int LTL_U = 8590;
  static constexpr int LTL_R = 8600;

  int type;
  Expr prop;
  Action act;
  const BasicLtl* lhs;
  const BasicLtl* rhs;
  // Levels of the tree from this node down, 1 for a leaf. Whoever links
  // operands in by hand sets it (SetDepth).
  int depth = 1;

  explicit BasicLtl(const Expr& e);
  explicit BasicLtl(const Action& a);
  // LTL_NOT, LTL_X, LTL_G or LTL_F over a copy of the operand.
  BasicLtl(int t, const BasicLtl* l);
  // LTL_AND, LTL_OR, LTL_U or LTL_R over copies of the operands.
  BasicLtl(int t, const BasicLtl* l, const BasicLtl* r);
  // Field-wise copy; the operands are copied recursively.
  BasicLtl(int t, const Expr& e, const Action& a, const BasicLtl* l, const BasicLtl* r);
  BasicLtl(const BasicLtl&) = delete;
  BasicLtl& operator=(const BasicLtl&) = delete;
  ~BasicLtl();

  std::string ToString() const;

  // depth from the operands' depths.
  void SetDepth();

  // Creation number of a canonical node; -1 for working trees.
  long long GetSerial() const { return serial; }

 private:
  friend class LtlManager;
  struct Canonical {};
  BasicLtl(Canonical, int t, const Expr& e, const Action& a, const BasicLtl* l, const BasicLtl* r);

  bool owner = true;
  long long serial = -1;
};

// Value handle on one canonical formula node. Equality is identity; the
// order follows the creation number of the nodes.
class LtlFormula {
 public:
  LtlFormula() : node(nullptr) {}
  // Holds the canonical node of l (l stays the caller's).
  LtlFormula(const BasicLtl* l);

  const BasicLtl* GetLtl() const { return node; }
  bool IsNull() const { return node == nullptr; }

  bool operator==(const LtlFormula& o) const { return node == o.node; }
  bool operator!=(const LtlFormula& o) const { return node != o.node; }
  bool operator<(const LtlFormula& o) const;

  std::string ToString() const;

  void GetAssignActExprs(std::set<std::pair<Expr, Expr>>& out) const;
  void GetRetActExprs(std::set<Expr>& out) const;
  void GetReturnActions(const Expr& retExpr, const std::list<std::string>& names,
                        const std::set<Expr>& facts, std::set<Action>& out) const;
  void GetAssignActions(const Expr& lhs, const Expr& rhs, const std::list<std::string>& names,
                        const std::set<Expr>& facts, std::set<Action>& out) const;

 private:
  const BasicLtl* node;
};

// Run-wide registry of canonical formulas and of named formulas. Static.
class LtlManager {
 public:
  static const BasicLtl* Register(const BasicLtl* l);

  static LtlFormula GetPropLtl(const Expr& e);
  static LtlFormula GetActionLtl(const Action& a);
  static LtlFormula GetUnaryLtl(const LtlFormula& f, int type);
  static LtlFormula GetBinaryLtl(const LtlFormula& l, const LtlFormula& r, int type);
  static LtlFormula NegateLtl(const LtlFormula& f);
  // f under the fairness constraints of the (then, else) action pairs of
  // fair-loop branches.
  static LtlFormula AddFairness(LtlFormula f, const std::set<std::pair<Action, Action>>& pairs);

  // Enters a formula under a new name; fatal for a name already defined.
  static void AddLtlFormula(const std::string& name, const LtlFormula& f);
  // The fatal message of AddLtlFormula for this name, or "" when it would
  // be entered.
  static std::string DefinitionProblem(const std::string& name);
  static LtlFormula GetLtlFormula(const std::string& name);

  static const std::set<Expr>& GetProps(const LtlFormula& f);
  static const std::set<Action>& GetActions(const LtlFormula& f);

  // Negation normal form: negations only directly above leaves.
  static LtlFormula NormalizeLtl(const LtlFormula& f);
  // G and F replaced by R and U.
  static LtlFormula SimplifyLtl(const LtlFormula& f);
  // Rule-based simplification.
  static LtlFormula RewriteLtl(const LtlFormula& f);
  // f and G(!a | !b) for every pair of its actions.
  static LtlFormula AddActionExclusion(const LtlFormula& f);

  // Text of a formula in negation normal form for the Büchi translator;
  // fills the atom-name maps in both directions.
  static std::string GetWringString(const LtlFormula& f, std::map<Expr, std::string>& propToName,
                                    std::map<std::string, Expr>& nameToProp,
                                    std::map<Action, std::string>& actToName,
                                    std::map<std::string, Action>& nameToAct);

  // Canonical nodes ordered by creation number.
  struct BySerial {
    bool operator()(const BasicLtl* a, const BasicLtl* b) const {
      return a->GetSerial() < b->GetSerial();
    }
  };

  static std::map<std::string, const BasicLtl*> formulaTable;
  static std::set<const BasicLtl*, BySerial> allLtls;
  static std::map<Expr, const BasicLtl*> propLtls;
  static std::map<Action, const BasicLtl*> actionLtls;
  // Keyed by (operand serial, kind) and (first serial, second serial, kind).
  static std::map<std::pair<long long, int>, const BasicLtl*> unaryLtls;
  static std::map<std::tuple<long long, long long, int>, const BasicLtl*> pairLtls;
  static std::map<long long, std::set<Expr>> propsCache;
  static std::map<long long, std::set<Action>> actionsCache;

 private:
  static bool IsCanonical(const BasicLtl* l);
  static const BasicLtl* NewNode(int t, const Expr& e, const Action& a, const BasicLtl* l,
                                 const BasicLtl* r);
  static LtlFormula TrueLeaf();
  static LtlFormula FalseLeaf();
  static std::string WringAtom(const BasicLtl* leaf, std::map<Expr, std::string>& propToName,
                               std::map<std::string, Expr>& nameToProp,
                               std::map<Action, std::string>& actToName,
                               std::map<std::string, Action>& nameToAct);

  static long long nextSerial;
};

}  // namespace zorva

#endif
