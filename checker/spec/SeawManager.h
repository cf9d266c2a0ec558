// The run-wide tables of omega operators and SE-AW formulas.
#ifndef ZORVA_SEAWMANAGER_H
#define ZORVA_SEAWMANAGER_H

#include <list>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "Action.h"
#include "Expr.h"
#include "OmegaOp.h"
#include "SeawFormula.h"

namespace zorva {

class SeawManager {
 public:
  SeawManager() = delete;

  static std::map<std::string, OmegaOp> omegaOps;
  static std::map<std::string, SeawFormula> seawFormulas;
  static std::map<std::string, std::set<Expr>> seawProps;
  static std::map<std::string, std::set<Action>> seawActs;

  // Enters the built-in operators OP::X, OP::G, OP::F, OP::U and OP::R.
  static void Initialise();
  // Enters an operator whose markers are exactly 1 to n; fatal otherwise.
  static void AddOmegaOp(const std::string& name, const OmegaOp& op);
  // The fatal message of AddOmegaOp for this operator, or "" when it would
  // be entered.
  static std::string OmegaOpProblem(const std::string& name, const OmegaOp& op);

  static void AddSeawFormula(const std::string& name, const SeawFormula& f);
  // The fatal message of AddSeawFormula for this name, or "" when it would
  // be entered.
  static std::string SeawFormulaProblem(const std::string& name);
  // Every application names a defined operator and passes it as many
  // arguments as the operator has markers; fatal otherwise.
  static void CheckFormulas();

  static const SeawFormula& GetSeawFormula(const std::string& name);
  static const std::set<Expr>& GetProps(const std::string& name);
  static const std::set<Action>& GetActions(const std::string& name);

  // These add to out without clearing it.
  static void GetAllAssignActions(const std::string& name, std::set<Action>& out);
  static void GetAllReturnActions(const std::string& name, std::set<Action>& out);
  static void GetAssignActions(const std::string& name, const Expr& lhs, const Expr& rhs,
                               const std::list<std::string>& params,
                               const std::set<Expr>& facts, std::set<Action>& out);
  static void GetReturnActions(const std::string& name, const Expr& retExpr,
                               const std::list<std::string>& params,
                               const std::set<Expr>& facts, std::set<Action>& out);
  static void GetAssignActExprs(const std::string& name, std::set<std::pair<Expr, Expr>>& out);
  static void GetRetActExprs(const std::string& name, std::set<Expr>& out);
};

}  // namespace zorva

#endif
