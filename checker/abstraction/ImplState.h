// Implementation states: a control location of a component, a valuation of
// its predicates and an optional position in a specification system; and
// the transitions between them.
#ifndef ZORVA_IMPLSTATE_H
#define ZORVA_IMPLSTATE_H

#include <map>
#include <set>
#include <string>

#include "CreationSerial.h"
#include "Action.h"
#include "PredSet.h"

namespace zorva {

class ContLoc;
class ImplState;
class ProcManager;

using ByImplSerial = BySerial<ImplState>;
using ImplStateSet = std::set<const ImplState*, ByImplSerial>;
// The states reached on each action.
using ImplSuccMap = std::map<Action, ImplStateSet>;

class ImplState {
 public:
  ImplState(int locId, const PVal& pval, short specState, short specInfo);
  ImplState(const ImplState& o) = default;
  ImplState& operator=(const ImplState& o) = default;

  // The key of the state within its location: "<valuation>:null" or
  // "<valuation>:<spec state>:<spec info>". Built once: the fields do
  // not change after construction.
  const std::string& GetSpecInfoStr() const;
  // Component index = locId mod the number of components.
  int GetCompIndex() const;
  ProcManager* GetProcManager() const;
  // The component's useful location at position locId div the number of
  // components.
  ContLoc* GetContLoc() const;
  // The propositions stored for this state at its location.
  void GetPropositions(std::set<Expr>& out) const;
  // "<location>:<spec state name or null>:[<valuation expressions>]".
  std::string ToString() const;

  // Creation serial: unique per state, a copy gets a new one.
  unsigned long long GetSerial() const { return serial.Get(); }

  // Successors. envAssigns: assign actions, envMsgs: sends and broadcasts
  // of other components (empty except in the incremental update). Adds
  // the successors by action to out; with the transition store on, a
  // state's own successors are computed once and kept at its location.
  void GetSuccsAndActions(const std::set<Action>& envAssigns, const std::set<Action>& envMsgs,
                          ImplSuccMap& out) const;
  // The state's own successors, read in place when the transition store
  // holds them, else computed into scratch.
  const ImplSuccMap& GetSuccs(ImplSuccMap& scratch) const;
  // out = the successors on act.
  void GetSuccsOnAction(const Action& act, ImplStateSet& out) const;
  // out = the recorded predecessors on act; computes nothing.
  void GetPredsOnActionFromInfo(const Action& act, ImplStateSet& out) const;
  // Inserts the component's actions on which the state has no successor.
  void GetRefusal(std::set<Action>& out) const;

  // Component and position of the location, see GetContLoc.
  int locId;
  PVal pval;
  // State of the specification system; -1 when the state has no
  // specification part.
  short specState;
  // Position of that system in Database::specLtsCache; -1 when none.
  short specInfo;
  // Local abstract state; -1 until assigned.
  int l2State = -1;

 private:
  CreationSerial<ImplState> serial;
  mutable std::string specInfoStr;
  // What a state works out about itself once; a copy starts without it.
  template <class T>
  struct Kept {
    T value{};
    bool known = false;
    Kept() = default;
    Kept(const Kept&) {}
    Kept& operator=(const Kept&) {
      value = T();
      known = false;
      return *this;
    }
  };
  mutable Kept<std::set<Expr>> facts;
  // The location's entry of stored successors once it exists: the
  // location keeps it, updated in place, for as long as it owns the state.
  mutable Kept<const ImplSuccMap*> stored;

  // The stored successors, null while the store has none for the state.
  const ImplSuccMap* Stored() const;

  // The successor rules by location type.
  void GetSuccsAndActionsReturn(const std::set<Action>& envAssigns, const std::set<Action>& envMsgs,
                                ImplSuccMap& out) const;
  void GetSuccsAndActionsFinal(const std::set<Action>& envAssigns, const std::set<Action>& envMsgs,
                               ImplSuccMap& out) const;
  void GetSuccsAndActionsAssign(const std::set<Action>& envAssigns, const std::set<Action>& envMsgs,
                                ImplSuccMap& out) const;
  void GetSuccsAndActionsBranch(const std::set<Action>& envAssigns, const std::set<Action>& envMsgs,
                                ImplSuccMap& out) const;
  void GetSuccsAndActionsCall(const std::set<Action>& envAssigns, const std::set<Action>& envMsgs,
                              ImplSuccMap& out) const;

  // The expressions that the valuation makes true at the state's location;
  // built on first use (the location's predicates do not change while it
  // owns the state).
  const std::set<Expr>& GetFacts() const;
  // out[a] gets to, for each a of acts; reported at level 3.
  static void AddSuccAndActions(const ImplState* from, const ImplState* to,
                                const std::set<Action>& acts, ImplSuccMap& out);
  // To succ without changing variables, under cond unless it is null.
  void AddSuccsToLoc(ContLoc* succ, const Expr& cond, const std::set<Action>& acts,
                     ImplSuccMap& out) const;
  // To succ under the simultaneous substitution lhs := rhs. With specState
  // -1 the targets carry no specification part.
  void AddSuccsByAssign(ContLoc* succ, const std::list<Expr>& lhs, const std::list<Expr>& rhs,
                        const std::set<Expr>& extra, const std::set<Action>& acts, int specState,
                        int specInfo, ImplSuccMap& out) const;
  // Whether cand at succ may hold after lhs := rhs, given ante: the facts
  // and the extra facts of the step.
  bool IsAssignFeasible(const ContLoc* succ, const PVal& cand, const std::list<Expr>& lhs,
                        const std::list<Expr>& rhs, const std::set<Expr>& ante) const;
  // One assignment lhs := rhs to succ, which also writes rhs to each of
  // aliases (the objects an alias entry says lhs is). The action is each
  // specification assign action matching one of the written lvalues, else
  // "lhs = [cond]"; facts only serve the matching.
  void HandleAssign(ContLoc* succ, const Expr& lhs, const Expr& rhs, const std::set<Expr>& facts,
                    const Expr& cond, const std::set<Expr>& extra, int specState, int specInfo,
                    ImplSuccMap& out, const std::set<Expr>& aliases = {}) const;
  // Writes of other components: the state stays at its location.
  void HandleEnvAssigns(const std::set<Action>& envAssigns, int specState, int specInfo,
                        ImplSuccMap& out) const;
  // At the checked location under --invalidPtr: to the final location when
  // the dereferenced pointer may be invalid.
  void HandleInvalidPtrDeref(ImplSuccMap& out) const;
  // A call of the assertion procedure under --assert.
  void HandleAssertionFailure(ImplSuccMap& out) const;

  // The steps of a call through its abstraction: entry, then the
  // transitions of the process at the state's position. args are the
  // call's actual arguments; target is the process state reached.
  void EnterCallAbs(const std::set<Expr>& facts, ImplSuccMap& out) const;
  void WalkCallAbs(const std::set<Action>& envAssigns, const std::set<Action>& envMsgs,
                   const std::set<Expr>& facts, const std::list<Expr>& args,
                   ImplSuccMap& out) const;
  void CallReturnStep(const Action& x, const std::set<Expr>& facts, const std::list<Expr>& args,
                      ImplSuccMap& out) const;
  void CallAssignStep(const Action& x, int target, const std::set<Expr>& facts,
                      const std::list<Expr>& args, ImplSuccMap& out) const;
  void CallMessageStep(const Action& x, const ImplState* target, const std::list<Expr>& args,
                       ImplSuccMap& out) const;
  void CallRecvStep(const Action& x, int target, const std::set<Action>& envAssigns,
                    const std::set<Action>& envMsgs, const std::list<Expr>& args,
                    ImplSuccMap& out) const;
};

class ImplTrans {
 public:
  ImplTrans(const ImplState* from, const Action& act, const ImplState* to)
      : from(from), act(act), to(to) {}
  ImplTrans(const ImplTrans& o) = default;
  ImplTrans& operator=(const ImplTrans& o) = default;

  bool operator==(const ImplTrans& o) const {
    return from == o.from && act == o.act && to == o.to;
  }
  // Source by serial, then action index, then target by serial.
  bool operator<(const ImplTrans& o) const;
  // "<source> === <action> ===> <target>".
  std::string ToString() const;

  const ImplState* from;
  Action act;
  const ImplState* to;
};

}  // namespace zorva

#endif
