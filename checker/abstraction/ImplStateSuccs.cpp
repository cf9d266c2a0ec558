// Successors of implementation states: the dispatch by location type with
// the per-location transition store, and the queries built on it.
#include "ImplState.h"

#include "ContLoc.h"
#include "Database.h"
#include "LocalAbsLts.h"
#include "ProcManager.h"
#include "Util.h"

namespace zorva {

// Looks the state's key up in its location and remembers the pointer, so later calls skip the
// lookup. A miss is not remembered: the pointer stays null and the next call asks again.
const ImplSuccMap* ImplState::Stored() const {
  if (stored.value != nullptr || !Database::PRECOMPUTE_IMPL_TRANS) return stored.value;
  const std::string& key = GetSpecInfoStr();
  const ContLoc* loc = GetContLoc();
  if (loc->HasSuccsAndActions(key)) stored.value = &loc->GetSuccsAndActions(key);
  return stored.value;
}

void ImplState::GetSuccsAndActions(const std::set<Action>& envAssigns,
                                   const std::set<Action>& envMsgs, ImplSuccMap& out) const {
  const std::string& key = GetSpecInfoStr();
  ContLoc* loc = GetContLoc();
  bool env = !envAssigns.empty() || !envMsgs.empty();
  // With environment actions given, the successors are computed afresh instead of being read from
  // the store.
  if (!env) {
    if (const ImplSuccMap* s = Stored()) {
      out = *s;
      return;
    }
  }
  switch (loc->GetLocType()) {
    case ContLoc::RETURN: GetSuccsAndActionsReturn(envAssigns, envMsgs, out); break;
    case ContLoc::FINAL: GetSuccsAndActionsFinal(envAssigns, envMsgs, out); break;
    case ContLoc::ASSIGN: GetSuccsAndActionsAssign(envAssigns, envMsgs, out); break;
    case ContLoc::CALL: GetSuccsAndActionsCall(envAssigns, envMsgs, out); break;
    case ContLoc::BRANCH: GetSuccsAndActionsBranch(envAssigns, envMsgs, out); break;
    default: ZORVA_UNREACHABLE("a location of an unknown type");
  }
  if (Database::PRECOMPUTE_IMPL_TRANS) loc->AddSuccsAndActions(key, out);
}

// The result refers either to the stored map or to scratch, so the caller must keep scratch alive
// for as long as it uses the reference.
const ImplSuccMap& ImplState::GetSuccs(ImplSuccMap& scratch) const {
  if (const ImplSuccMap* s = Stored()) return *s;
  GetSuccsAndActions({}, {}, scratch);
  return scratch;
}

void ImplState::GetSuccsOnAction(const Action& act, ImplStateSet& out) const {
  ImplSuccMap computed;
  const ImplSuccMap* m = &GetSuccs(computed);
  auto i = m->find(act);
  if (i == m->end()) {
    out.clear();
  } else {
    out = i->second;
  }
}

// Reads what the location has recorded under this state's key. Unlike GetSuccsOnAction, nothing
// here computes a missing answer.
void ImplState::GetPredsOnActionFromInfo(const Action& act, ImplStateSet& out) const {
  ImplSuccMap m = GetContLoc()->GetPredsAndActions(GetSpecInfoStr());
  auto i = m.find(act);
  if (i == m.end()) {
    out.clear();
  } else {
    out = i->second;
  }
}

// An action is refused when it has no entry or an empty target set: with the alphabet {a, b, c}
// and successors on a alone, b and c are added. Earlier contents of out stay.
void ImplState::GetRefusal(std::set<Action>& out) const {
  const std::set<Action>& acts = GetProcManager()->absLts.acts;
  if (acts.empty()) return;
  ImplSuccMap computed;
  const ImplSuccMap& m = GetSuccs(computed);
  for (const Action& a : acts) {
    auto i = m.find(a);
    if (i == m.end() || i->second.empty()) out.insert(a);
  }
}

}  // namespace zorva
