// The interface through which the checker sees one component of the system
// under verification.
#ifndef ZORVA_COMPONENT_H
#define ZORVA_COMPONENT_H

#include <list>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Action.h"
#include "Expr.h"
#include "L1AbsState.h"

namespace zorva {

// A state of a component's local abstract transition system.
using L2AbsState = int;

// A projected counterexample path: new level-1 states (owned by the
// holder) with the action taken from each.
using CEPath = std::list<std::pair<L1AbsState*, Action>>;
// Distinct paths, in the order of their steps' contents.
using CEPathSet = std::vector<CEPath>;

class Component {
 public:
  Component(int index, const std::string& name) : index(index), name(name) {}
  Component(const Component&) = default;
  Component& operator=(const Component&) = default;

  // Declaration order is the virtual-table order: the destructors, the
  // temporary files and the clean-up, the state queries, then the
  // fair-loop actions.
  virtual ~Component() = default;

  // Removes the component's temporary files; true.
  virtual bool RemoveTempFiles() = 0;
  // Removes the temporary and model cache files and forgets the refiner's
  // optimisation data.
  virtual void Cleanup() = 0;

  // Level-1 states are the implementation states, handed out as new
  // objects; level-2 states number the states of the local abstract
  // system.
  virtual void GetL1AbsInit(L1StSet& out) const = 0;
  virtual void GetL2AbsInit(std::set<L2AbsState>& out) const = 0;
  virtual void GetPrevL2AbsInit(std::set<L2AbsState>& out) const = 0;
  virtual int GetL1AbsStateNum() const = 0;
  virtual int GetL2AbsStateNum() const = 0;
  virtual void GetL2AbsSuccsOnAction(const L2AbsState& from, const Action& a,
                                     std::set<L2AbsState>& out) const = 0;
  virtual bool IsL2AbsSuccOnAction(const L2AbsState& from, const Action& a,
                                   const L2AbsState& to) const = 0;
  virtual void GetL2AbsPredsOnAction(const L2AbsState& to, const Action& a,
                                     std::set<L2AbsState>& out) const = 0;
  virtual bool IsInAlphabet(const Action& a) const = 0;
  virtual void GetAlphabet(std::set<Action>& out) const = 0;
  virtual void GetL2AbsSuccActs(const L2AbsState& s, std::set<Action>& out) const = 0;
  virtual void GetL2AbsPredActs(const L2AbsState& s, std::set<Action>& out) const = 0;
  virtual int GetPrevL2AbsStateNum() const = 0;
  virtual void GetL2AbsSuccsChanged(std::set<L2AbsState>& out) const = 0;
  virtual void GetPrevL2AbsSuccsOnAction(const L2AbsState& from, const Action& a,
                                         std::set<L2AbsState>& out) const = 0;
  virtual void GetL2AbsProps(const L2AbsState& s, std::set<Expr>& out) const = 0;
  // Whether the two sets of level-2 states cover different locations.
  virtual bool L2AbsSetsLocsDiffer(const std::set<L2AbsState>& a,
                                   const std::set<L2AbsState>& b) const = 0;
  virtual void SetToAllL1AbsStates(L1StSet& s) const = 0;
  virtual void IntersectL1StSet(L1StSet& dst, const L1StSet& src) const = 0;
  virtual L1StSet GetL1AbsPredsOnAction(const L1StSet& s, const Action& a) const = 0;
  virtual void GetL1AbsStateSuccsOnAction(const L1AbsState& x, const Action& a,
                                          L1StSet& out) const = 0;
  virtual L1StSet ComputeL1AbsSuccsOnAction(const L1StSet& s, const Action& a) const = 0;
  virtual L1StSet RestrictToL2AbsState(const L1StSet& s, const L2AbsState& l) const = 0;
  virtual void GetL2AbsRepresentatives(std::map<L2AbsState, L1AbsState*>& out) const = 0;
  virtual L1AbsState* PickL1AbsState(const L1StSet& x) const = 0;
  virtual bool L1StSetContains(const L1StSet& s, const L1AbsState& x) const = 0;
  virtual void GetAllL1AbsStates(L1StatePtrSet& out) const = 0;
  virtual void GetL2AbsState(const L1AbsState& x, L2AbsState& out) const = 0;
  virtual void MakeL1StSet(const L1StatePtrSet& in, L1StSet& out) const = 0;
  virtual void ClearL2AbsSplits() = 0;
  virtual bool AddL2AbsSplit(const L2AbsState& l, const L1StSet& part) = 0;
  virtual void L1AbsStateToShortString(const L1AbsState& x, std::string& out) const = 0;
  virtual void L1StSetToString(const L1StSet& s, std::string& out) const = 0;
  // The counterexample line of x, followed by cnext (may be null).
  virtual void L1AbsStateToString(const L1AbsState& x, const L1AbsState* cnext, bool stutter,
                                  std::string& out) const = 0;
  // The distinct paths of a counterexample DAG projected onto acts.
  virtual void ComputeCEDagStates(const L1StateVec& stateLabel, const std::vector<Action>& actLabel,
                                  const std::vector<std::set<L2AbsState>>& trans,
                                  const std::vector<int>& order, const std::set<Action>& acts,
                                  CEPathSet& out) const = 0;
  // Adds the (then, else) action pairs of the fair-loop branches.
  virtual void GetFairLoopActs(std::set<std::pair<Action, Action>>& out) const = 0;
  virtual bool IsSharedVar(const Expr& e) const = 0;
  virtual void GetL2AbsRefusal(const L2AbsState& s, std::set<Action>& out) const = 0;
  virtual bool L1AbsStateRefuses(const L1AbsState& x, const std::set<Action>& acts) const = 0;
  // The component as an FSP text on standard error.
  virtual void OutputFsp() const = 0;

  // Position in Database::components.
  int index;
  // The root procedure's name.
  std::string name;
};

}  // namespace zorva

#endif
