// What the abstraction keeps for each control location: its predicates,
// its implementation states with their key map, propositions and recorded
// transitions, and the successors saved for a reset. Kept in a table by
// the location's serial; an entry follows the location's copies and goes
// when the location does.
#ifndef ZORVA_LOCSTATE_H
#define ZORVA_LOCSTATE_H

#include <map>
#include <set>
#include <string>
#include <vector>

#include "CreationSerial.h"
#include "ContLoc.h"
#include "Expr.h"
#include "PredSet.h"

namespace zorva {

class ImplState;

struct LocAbsState {
  LocAbsState() = default;
  // The states are owned: an entry is never copied.
  LocAbsState(const LocAbsState&) = delete;
  LocAbsState& operator=(const LocAbsState&) = delete;
  // Deletes the implementation states. Both defined with the states
  // themselves.
  ~LocAbsState();

  // Deletes the implementation states and forgets everything recorded
  // about them.
  void DeleteImplStates();

  // The predicates attached to the location; empty at first.
  PredSet preds;
  // Owned.
  std::set<ImplState*, BySerial<ImplState>> implStates;
  // State key -> state of implStates.
  std::map<std::string, ImplState*> keyToImpl;
  std::map<const ImplState*, std::set<Expr>, BySerial<ImplState>> propMap;
  // Source key -> successors by action.
  std::map<std::string, ImplSuccMap> succsAndActions;
  // Target key -> predecessors by action.
  std::map<std::string, ImplSuccMap> predsAndActions;
  ContLoc* savedTSucc = nullptr;
  ContLoc* savedESucc = nullptr;
  ContLoc* savedCallSucc = nullptr;
};

namespace locstate {
// Slot s holds the state of the location with serial s; null until the
// state is first asked for. Never freed: locations may end after main.
inline std::vector<LocAbsState*>* slots = nullptr;
// Creates the state of serial.
LocAbsState& Make(unsigned long serial);
inline LocAbsState& Of(unsigned long serial) {
  if (slots != nullptr && serial < slots->size() && (*slots)[serial] != nullptr)
    return *(*slots)[serial];
  return Make(serial);
}
}  // namespace locstate

// The abstraction's state of a location, created empty when first asked.
inline LocAbsState& AbsOf(ContLoc* l) { return locstate::Of(l->GetSerial()); }
inline const LocAbsState& AbsOf(const ContLoc* l) { return locstate::Of(l->GetSerial()); }
inline LocAbsState& AbsOf(ContLoc& l) { return locstate::Of(l.GetSerial()); }
inline const LocAbsState& AbsOf(const ContLoc& l) { return locstate::Of(l.GetSerial()); }

}  // namespace zorva

#endif
