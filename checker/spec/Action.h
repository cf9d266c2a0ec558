// Actions that label transitions, and the run-wide action registry.
#ifndef ZORVA_ACTION_H
#define ZORVA_ACTION_H

#include <list>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Expr.h"

namespace zorva {

class ExprList;

// The record that an Action stands for. Two records are equal when their
// kinds and their texts are equal.
class BasicAction {
 public:
  static constexpr int ACTION_BASIC = 6310;
  static constexpr int ACTION_RETURN = 6320;
  static constexpr int ACTION_ASSIGN = 6330;
  static constexpr int ACTION_BCAST = 6340;
  static constexpr int ACTION_SEND = 6350;
  static constexpr int ACTION_RECV = 6360;

  int type;
  std::string name;       // basic: the name; messages: the channel
  Expr e1;                // return: the expression; assign: the left side
  Expr e2;                // assign: the right side
  std::list<Expr> args;   // messages: the arguments

  explicit BasicAction(const std::string& n);
  explicit BasicAction(const Expr& e);
  BasicAction(const Expr& lhs, const Expr& rhs);
  BasicAction(int kind, const std::string& channel, const std::list<Expr>& a);

  bool operator==(const BasicAction& o) const;
  std::string ToString() const;

  bool ReturnActionPossible(const Expr& retExpr, const std::list<std::string>& params,
                            const std::set<Expr>& facts) const;
  bool AssignActionPossible(const Expr& lhs, const Expr& rhs,
                            const std::list<std::string>& params,
                            const std::set<Expr>& facts) const;
  Expr GetConcreteReturnExpr(const std::list<Expr>& args) const;
  std::pair<Expr, Expr> GetConcreteAssignExprs(const std::list<Expr>& args) const;
};

// Value handle on a registered action: index i > 0 is registry position
// i - 1, a negative index the complement of -index, 0 no action.
class Action {
 public:
  Action() : index(0) {}
  explicit Action(short i);
  explicit Action(const std::string& name);
  explicit Action(const Expr& e);
  Action(const Expr& lhs, const Expr& rhs);
  Action(int kind, const std::string& channel, const std::list<Expr>& args);
  Action(int kind, const std::string& channel, const ExprList& args);
  Action(const Action& o) = default;
  Action& operator=(const Action& o) = default;
  virtual ~Action() {}

  bool operator==(const Action& o) const { return index == o.index; }
  bool operator!=(const Action& o) const { return index != o.index; }
  bool operator<(const Action& o) const { return index < o.index; }

  short GetIndex() const { return index; }

  const std::string& GetName() const;
  const std::string& GetChannel() const;
  const Expr& GetRetExpr() const;
  const Expr& GetLhsExpr() const;
  const Expr& GetRhsExpr() const;
  const std::list<Expr>& GetSendArgs() const;
  const std::list<Expr>& GetRecvArgs() const;
  std::string ToString() const;

  bool IsComplement() const { return index < 0; }
  bool IsBasic() const;
  bool IsReturn() const;
  bool IsAssign() const;
  bool IsBcast() const;
  bool IsSend() const;
  bool IsRecv() const;
  bool IsEpsilon() const;
  bool IsBangReturn() const;
  bool IsInvalidPtrDeref() const;
  bool IsAssertionFailure() const;

  bool ReturnActionPossible(const Expr& retExpr, const std::list<std::string>& params,
                            const std::set<Expr>& facts) const;
  bool AssignActionPossible(const Expr& lhs, const Expr& rhs,
                            const std::list<std::string>& params,
                            const std::set<Expr>& facts) const;
  Expr GetConcreteReturnExpr(const std::list<Expr>& args) const;
  std::pair<Expr, Expr> GetConcreteAssignExprs(const std::list<Expr>& args) const;
  Action Complement() const;

 private:
  const BasicAction& Record() const;
  short index;
};

// The registry: every distinct record once, never removed or renumbered.
// The four special actions of the built-in processes hold indices 1 to 4
// (empty return, bang return, invalid dereference, assertion failure):
// the registry enters them when it is first used.
class ActionManager {
 public:
  ActionManager() = delete;

  // 0-based positions of the equal record, appended when new.
  static short RegisterBasicAction(const std::string& name);
  static short RegisterBasicAction(const Expr& e);
  static short RegisterBasicAction(const Expr& lhs, const Expr& rhs);
  static short RegisterBasicAction(int kind, const std::string& channel,
                                   const std::list<Expr>& args);

  static Action GetSpecEpsilonAction();
  static Action GetProcEpsilonAction(int component);
  static Action GetEmptyReturnAction();
  static Action GetBangReturnAction();
  static Action GetInvalidPtrDerefAction();
  static Action GetAssertionFailureAction();

  // Whether a specification may name a basic action so: false for the
  // reserved names ("invalid_ptr_deref" and names beginning "epsilon_").
  static bool IsReservedName(const std::string& name);

  // The record at a 0-based position.
  static const BasicAction& GetRecord(int position);
  static int GetActionCount();

  // Of the actions acts: the return (assignment) actions possible for the
  // given expressions, and the expressions of the return (assignment)
  // actions, added to out.
  static void GetReturnActions(const std::set<Action>& acts, const Expr& retExpr,
                               const std::list<std::string>& params,
                               const std::set<Expr>& facts, std::set<Action>& out);
  static void GetAssignActions(const std::set<Action>& acts, const Expr& lhs, const Expr& rhs,
                               const std::list<std::string>& params,
                               const std::set<Expr>& facts, std::set<Action>& out);
  static void GetRetActExprs(const std::set<Action>& acts, std::set<Expr>& out);
  static void GetAssignActExprs(const std::set<Action>& acts,
                                std::set<std::pair<Expr, Expr>>& out);

 private:
  friend class Action;
  struct Registry;
  static Registry& reg();
};

}  // namespace zorva

#endif
