// Labelled transition systems of the specification processes.
#ifndef ZORVA_LTSTRANS_H
#define ZORVA_LTSTRANS_H

#include <list>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "Action.h"
#include "Expr.h"

namespace zorva {

// One transition. Ordered by initial state, final state, then action.
class LtsTrans {
 public:
  LtsTrans(const std::string& initState, const std::string& finalState, const Action& action);
  // Both states open; the transition builder fills them in later.
  explicit LtsTrans(const Action& action);
  // Initial state open.
  LtsTrans(const std::string& finalState, const Action& action);

  bool operator==(const LtsTrans& o) const;
  bool operator<(const LtsTrans& o) const;
  std::string ToString() const;

  // Each requires its state to be still open.
  void SetInitState(const std::string& s);
  void SetFinalState(const std::string& s);

  std::string initState;
  std::string finalState;
  Action action;
};

// A whole system: states, alphabet and transitions; the initial state is
// the state named like the system.
class LtsInfo {
 public:
  using Key = std::pair<std::string, Action>;

  LtsInfo() = default;
  LtsInfo(const std::string& name, const std::set<std::string>& states,
          const std::set<Action>& acts, const std::set<LtsTrans>& trans);

  // Whether the system can produce an action that the chosen
  // specification observes.
  void ComputeSpecRelevant();

  int GetStateId(const std::string& state) const;
  std::string GetIdState(int id) const;
  // Where the specification may be after the implementation performs
  // action in state.
  void GetSuccsOnActionSpec(const std::string& state, const Action& action,
                            std::set<std::string>& out) const;
  void GetSuccsOnAction(int id, const Action& action, std::set<std::string>& out) const;
  // Replace out.
  void GetSuccs(const std::string& state, const Action& action, std::set<std::string>& out) const;
  void GetPreds(const std::string& state, const Action& action, std::set<std::string>& out) const;
  // Append to out.
  void GetOutTrans(const std::string& state, std::list<LtsTrans>& out) const;
  // Insert into out.
  void GetAllReturnActions(std::set<Action>& out) const;
  void GetAllAssignActions(std::set<Action>& out) const;
  void GetReturnActions(const Expr& retExpr, const std::list<std::string>& params,
                        const std::set<Expr>& facts, std::set<Action>& out) const;
  void GetAssignActions(const Expr& lhs, const Expr& rhs, const std::list<std::string>& params,
                        const std::set<Expr>& facts, std::set<Action>& out) const;
  void GetRetActExprs(std::set<Expr>& out) const;
  void GetAssignActExprs(std::set<std::pair<Expr, Expr> >& out) const;

  // Writes the system as one cluster of the open dot file.
  void DrawDot() const;

  std::string name;
  bool specRelevant = false;
  std::set<std::string> states;
  std::map<std::string, int> statesToIds;
  std::set<Action> acts;
  std::set<LtsTrans> trans;
  // Position of the system in the specification-system cache.
  short specInfo = 0;
  std::map<Key, std::set<std::string> > succs;
  std::map<Key, std::set<std::string> > preds;
};

}  // namespace zorva

#endif
