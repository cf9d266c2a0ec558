// A component's local abstract transition system: numbered states, each
// standing for the implementation states that carry its number, with
// transitions derived on demand from theirs.
#ifndef ZORVA_LOCALABSLTS_H
#define ZORVA_LOCALABSLTS_H

#include <map>
#include <set>
#include <vector>

#include "Action.h"
#include "Component.h"
#include "Expr.h"

namespace zorva {

class ImplState;

using L2StateSet = std::set<L2AbsState>;
using L2TransMap = std::map<L2AbsState, std::map<Action, L2StateSet>>;

class LocalAbsLts {
 public:
  LocalAbsLts() = default;
  explicit LocalAbsLts(int index) : index(index), stateNum(0), prevStateNum(0) {}

  void GetProps(const L2AbsState& s, std::set<Expr>& out) const;
  // Fill s first, then answer from what is known.
  void GetSuccActs(const L2AbsState& s, std::set<Action>& out) const;
  void GetSuccsOnAction(const L2AbsState& s, const Action& a, L2StateSet& out) const;
  bool IsSuccOnAction(const L2AbsState& s, const Action& a, const L2AbsState& t) const;
  // Answer from what has been filled so far.
  void GetPredActs(const L2AbsState& s, std::set<Action>& out) const;
  void GetPredsOnAction(const L2AbsState& s, const Action& a, L2StateSet& out) const;
  void GetPrevSuccsOnAction(const L2AbsState& s, const Action& a, L2StateSet& out) const;
  void GetRefusal(const L2AbsState& s, std::set<Action>& out) const;
  // Prints the whole system at level 2; fills every state.
  void Display() const;
  // Fills the transitions of s from its implementation states when none
  // are known yet.
  void Fill(const L2AbsState& s) const;

  // Implementation states by the abstract state they carry.
  using MemberMap = std::map<L2AbsState, std::vector<const ImplState*>>;
  // After the states of touched were split (members holds the new
  // grouping): succsChanged becomes touched and their untouched
  // predecessors, prevSuccs their successors so far; the successors of
  // touched, of those predecessors and of the untouched predecessors of
  // touched's untouched successors are recomputed, with the predecessor
  // entries they feed. Returns the states recomputed, each once, in the
  // order of that list.
  std::vector<L2AbsState> UpdateAfterSplit(const L2StateSet& touched, const MemberMap& members);

  int index = 0;
  int stateNum = 0;
  int prevStateNum = 0;
  L2StateSet inits;
  L2StateSet prevInits;
  std::map<L2AbsState, std::set<Expr>> props;
  std::set<Action> acts;
  std::map<L2AbsState, std::set<Action>> refMap;
  L2StateSet succsChanged;
  // Filled lazily by the const queries.
  mutable L2TransMap succs;
  mutable L2TransMap preds;
  L2TransMap prevSuccs;
};

}  // namespace zorva

#endif
