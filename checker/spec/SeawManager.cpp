// Omega operator and SE-AW formula tables, their checks and lookups.
#include "SeawManager.h"

#include "Util.h"

namespace zorva {

// The four tables are shared by the whole run. AddSeawFormula fills the last three together under
// one name, and the lookups rely on their having the same keys.
std::map<std::string, OmegaOp> SeawManager::omegaOps;
std::map<std::string, SeawFormula> SeawManager::seawFormulas;
std::map<std::string, std::set<Expr>> SeawManager::seawProps;
std::map<std::string, std::set<Action>> SeawManager::seawActs;

// Call this once: a second call would find OP::X already in the table, which is fatal. The
// expressions can be locals because the nodes and handles built from them keep copies.
void SeawManager::Initialise() {
  const OmegaExpr m1(1), m2(2);
  const OmegaExpr x(OmegaExpr::OMEGA_X, &m1);
  const OmegaExpr g(OmegaExpr::OMEGA_G, &m1);
  const OmegaExpr f(OmegaExpr::OMEGA_F, &m1);
  const OmegaExpr u(OmegaExpr::OMEGA_U, &m1, &m2);
  const OmegaExpr r(OmegaExpr::OMEGA_R, &m1, &m2);
  AddOmegaOp("OP::X", OmegaOp(&x));
  AddOmegaOp("OP::G", OmegaOp(&g));
  AddOmegaOp("OP::F", OmegaOp(&f));
  AddOmegaOp("OP::U", OmegaOp(&u));
  AddOmegaOp("OP::R", OmegaOp(&r));
}

std::string SeawManager::OmegaOpProblem(const std::string& name, const OmegaOp& op) {
  if (omegaOps.count(name) != 0) return "ERROR: omega operator " + name + " multiply defined ...\n";
  std::set<int> markers;
  // An operator without an expression fails the assertion inside ComputeMarkers and so never
  // reaches the message for an empty marker set.
  op.ComputeMarkers(markers);
  if (markers.empty()) return "ERROR: no markers in omega expression " + name + " ...\n";
  // The set is walked in ascending order, so largest ends as the greatest marker. Distinct values
  // of at least 1 whose count equals their maximum n are exactly 1 to n: {1,2} passes with 2
  // against 2, while {1,3} fails with 2 against 3.
  int largest = 0;
  for (int m : markers) {
    if (m < 1)
      return "ERROR: invalid index in omega expression " + name +
             " ...\nCOMMENT: marker indices must be greater than zero ...\n";
    largest = m;
  }
  if (markers.size() != static_cast<size_t>(largest))
    return "ERROR: non-contiguous markers in omega expression " + name + " ...\n";
  return "";
}

void SeawManager::AddOmegaOp(const std::string& name, const OmegaOp& op) {
  const std::string problem = OmegaOpProblem(name, op);
  if (!problem.empty()) Util::Error(problem);
  omegaOps[name] = op;
}

std::string SeawManager::SeawFormulaProblem(const std::string& name) {
  if (seawFormulas.count(name) == 0) return "";
  return "ERROR: SE-AW formula " + name + " multiply defined ...\n";
}

void SeawManager::AddSeawFormula(const std::string& name, const SeawFormula& f) {
  const std::string problem = SeawFormulaProblem(name);
  if (!problem.empty()) Util::Error(problem);
  seawFormulas[name] = f;
  // Indexing creates the entry even when the formula has no propositions or no actions, so a later
  // lookup finds an empty set instead of treating the name as undefined.
  f.GetProps(seawProps[name]);
  f.GetActions(seawActs[name]);
}

// Run this once the operators and formulas are entered. AddSeawFormula does not look at the
// operator table, so a formula may be entered before the operators it uses.
void SeawManager::CheckFormulas() {
  for (const auto& [name, f] : seawFormulas) {
    std::list<std::pair<std::string, size_t>> uses;
    f.ComputeOpsToArgs(uses);
    for (const auto& [op, count] : uses) {
      auto it = omegaOps.find(op);
      if (it == omegaOps.end())
        Util::Error("ERROR: undefined omega operator %s used in SE-AW formula %s ...\n",
                    op.c_str(), name.c_str());
      std::set<int> markers;
      it->second.ComputeMarkers(markers);
      // AddOmegaOp admits only markers 1 to n, so the size of the set is the number of arguments
      // needed. OP::U has {1,2}, so one or three arguments are refused.
      if (markers.size() != count)
        Util::Error("ERROR: incorrect number of arguments passed to omega operator %s in "
                    "SE-AW formula %s ...\n", op.c_str(), name.c_str());
    }
  }
}

const SeawFormula& SeawManager::GetSeawFormula(const std::string& name) {
  auto it = seawFormulas.find(name);
  if (it == seawFormulas.end())
    Util::Error("ERROR: SE-AW formula %s undefined ...\n", name.c_str());
  // The reference points into the table; std::map keeps it valid while other formulas are entered.
  return it->second;
}

const std::set<Expr>& SeawManager::GetProps(const std::string& name) {
  auto it = seawProps.find(name);
  if (it == seawProps.end())
    Util::Error("ERROR: trying to find actions of undefined SE-AW formula %s ...\n",
                name.c_str());
  return it->second;
}

const std::set<Action>& SeawManager::GetActions(const std::string& name) {
  auto it = seawActs.find(name);
  if (it == seawActs.end())
    Util::Error("ERROR: trying to find actions of undefined SE-AW formula %s ...\n",
                name.c_str());
  return it->second;
}

void SeawManager::GetAllAssignActions(const std::string& name, std::set<Action>& out) {
  // GetActions is fatal for an undefined name, so when nothing is added the formula exists but has
  // no such action.
  for (const Action& a : GetActions(name))
    if (a.IsAssign()) out.insert(a);
}

void SeawManager::GetAllReturnActions(const std::string& name, std::set<Action>& out) {
  for (const Action& a : GetActions(name))
    if (a.IsReturn()) out.insert(a);
}

void SeawManager::GetAssignActions(const std::string& name, const Expr& lhs, const Expr& rhs,
                                   const std::list<std::string>& params,
                                   const std::set<Expr>& facts, std::set<Action>& out) {
  // The formula only supplies the candidate actions; ActionManager does the selection from the
  // expressions, parameters and facts.
  ActionManager::GetAssignActions(GetActions(name), lhs, rhs, params, facts, out);
}

void SeawManager::GetReturnActions(const std::string& name, const Expr& retExpr,
                                   const std::list<std::string>& params,
                                   const std::set<Expr>& facts, std::set<Action>& out) {
  ActionManager::GetReturnActions(GetActions(name), retExpr, params, facts, out);
}

void SeawManager::GetAssignActExprs(const std::string& name,
                                    std::set<std::pair<Expr, Expr>>& out) {
  ActionManager::GetAssignActExprs(GetActions(name), out);
}

void SeawManager::GetRetActExprs(const std::string& name, std::set<Expr>& out) {
  ActionManager::GetRetActExprs(GetActions(name), out);
}

}  // namespace zorva
