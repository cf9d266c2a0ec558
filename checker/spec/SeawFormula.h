// SE-AW formulas: state propositions, action sets and applications of
// omega operators, with conjunction, disjunction and negation.
#ifndef ZORVA_SEAWFORMULA_H
#define ZORVA_SEAWFORMULA_H

#include <list>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Action.h"
#include "Expr.h"

namespace zorva {

// One node of a formula tree. Owns its operands; copying is deep.
class BasicSeaw {
 public:
  static constexpr int SEAW_NONE = 11000;
  static constexpr int SEAW_PROP = 11010;
  static constexpr int SEAW_ACTS = 11020;
  static constexpr int SEAW_AND = 11040;
  static constexpr int SEAW_OR = 11050;
  static constexpr int SEAW_NOT = 11060;
  static constexpr int SEAW_OMEGA_OP = 11300;

  int type;
  Expr expr;
  std::set<Action> acts;
  std::string opName;
  std::vector<BasicSeaw*> args;
  // Levels of the tree from this node down, 1 for a leaf. Whoever links
  // operands in by hand sets it (SetDepth).
  int depth = 1;

  explicit BasicSeaw(const Expr& e);
  explicit BasicSeaw(const std::set<Action>& a);
  // SEAW_NOT of a copy of f.
  explicit BasicSeaw(const BasicSeaw* f);
  // SEAW_AND or SEAW_OR of copies of a and b.
  BasicSeaw(int t, const BasicSeaw* a, const BasicSeaw* b);
  // Application of the operator op to copies of the arguments, in order.
  BasicSeaw(const std::string& op, const std::list<BasicSeaw*>& a);
  // Field-wise, with copies of the arguments.
  BasicSeaw(int t, const Expr& e, const std::set<Action>& a, const std::string& op,
            const std::vector<BasicSeaw*>& as);
  BasicSeaw(const BasicSeaw& o);
  BasicSeaw& operator=(const BasicSeaw& o);
  ~BasicSeaw();

  BasicSeaw* Clone() const { return new BasicSeaw(*this); }
  void Cleanup();
  int GetType() const { return type; }
  std::string ToString() const;
  // depth from the operands' depths.
  void SetDepth();

  // Whether this is a state formula (no application) that names an action
  // set: its truth belongs to a move, not to a state alone.
  bool IsMoveFormula() const;

  // Pre-order walks over the whole tree, application arguments included.
  void ComputeOpsToArgs(std::list<std::pair<std::string, size_t>>& out) const;
  void GetProps(std::set<Expr>& out) const;
  void GetActions(std::set<Action>& out) const;
};

// Owning handle of a formula tree.
class SeawFormula {
 public:
  BasicSeaw* seaw;

  SeawFormula() : seaw(nullptr) {}
  // Keeps a copy of f (null stays null).
  explicit SeawFormula(const BasicSeaw* f);
  SeawFormula(const SeawFormula& o);
  SeawFormula& operator=(const SeawFormula& o);
  ~SeawFormula();

  void ComputeOpsToArgs(std::list<std::pair<std::string, size_t>>& out) const;
  void GetProps(std::set<Expr>& out) const;
  void GetActions(std::set<Action>& out) const;
};

}  // namespace zorva

#endif
