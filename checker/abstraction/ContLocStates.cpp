// The implementation states a control location owns and the transitions
// recorded between them.
#include "ContLoc.h"
#include "ExprManager.h"
#include "ImplState.h"
#include "LocState.h"
#include "Util.h"

namespace zorva {

namespace {
// Removes s from m[key][act]; drops the action when its set empties, never
// the key.
void EraseEdge(std::map<std::string, ImplSuccMap>& m, const std::string& key, const Action& act,
               const ImplState* s) {
  // A missing key or action means the edge was not recorded, and the call does nothing, so
  // removing an edge twice is harmless.
  auto k = m.find(key);
  if (k == m.end()) return;
  auto a = k->second.find(act);
  if (a == k->second.end()) return;
  a->second.erase(s);
  // Dropping an emptied action keeps the rule that an action listed in the map has at least one
  // target. The key stays, so HasSuccsAndActions still reports a state without successors as
  // computed, and pointers to its map entry remain valid.
  if (a->second.empty()) k->second.erase(a);
}
}  // namespace

LocAbsState::~LocAbsState() { DeleteImplStates(); }

void LocAbsState::DeleteImplStates() {
  // Only this location's maps are emptied. Successor and predecessor sets at other locations that
  // name these states are left as they are and must not be followed afterwards.
  for (ImplState* s : implStates) delete s;
  implStates.clear();
  keyToImpl.clear();
  propMap.clear();
  succsAndActions.clear();
  predsAndActions.clear();
}

ImplState* ContLoc::GetImplState(const PVal& val, int specState, int specInfo) {
  // The probe exists only to build the key. Equal keys yield the same object, so states of one
  // location can be compared by pointer. The location owns the result until DeleteImplStates runs.
  ImplState probe(locId, val, static_cast<short>(specState), static_cast<short>(specInfo));
  std::string key = probe.GetSpecInfoStr();
  auto i = AbsOf(this).keyToImpl.find(key);
  if (i != AbsOf(this).keyToImpl.end()) return i->second;
  ImplState* s = new ImplState(locId, val, static_cast<short>(specState),
                               static_cast<short>(specInfo));
  AbsOf(this).implStates.insert(s);
  AbsOf(this).keyToImpl[key] = s;
  return s;
}

ImplStateSet ContLoc::GetImplStatesOfVal(const PVal& val) {
  return ImplStateSet{GetImplState(val, -1, -1)};
}

ImplStateSet ContLoc::GetImplStates(const Expr& pred) {
  ZORVA_ASSERT(!pred.IsNull());
  std::set<Expr> neg{ExprManager::NegateExpr(pred)};
  std::vector<PVal> vals;
  AbsOf(this).preds.GetConsistentVals(pred, vals);
  ImplStateSet res;
  for (const PVal& v : vals) {
    std::set<Expr> holds;
    AbsOf(this).preds.ValToExprs(AbsOf(this).preds.DecodeVal(v).vals, holds);
    // A valuation is dropped only when its expressions prove that pred is false. One that leaves
    // pred undecided stays, and its state is created here if the key is new.
    if (!ExprManager::ProveImplies(holds, neg)) res.insert(GetImplState(v, -1, -1));
  }
  return res;
}

void ContLoc::SetPropositions(const ImplState* is, const std::set<Expr>& props) {
  auto& propMap = AbsOf(this).propMap;
  // Propositions are set once per state; a second call for the same state fails here until the
  // states have been deleted.
  ZORVA_ASSERT(propMap.count(is) == 0);
  propMap[is] = props;
}

void ContLoc::GetPropositions(const std::string& key, std::set<Expr>& out) const {
  const auto& keyToImpl = AbsOf(this).keyToImpl;
  const auto& propMap = AbsOf(this).propMap;
  auto i = keyToImpl.find(key);
  ZORVA_ASSERT(i != keyToImpl.end());
  auto j = propMap.find(i->second);
  ZORVA_ASSERT(j != propMap.end());
  out = j->second;
}

bool ContLoc::HasSuccsAndActions(const std::string& key) const {
  return AbsOf(this).succsAndActions.count(key) != 0;
}

const ImplSuccMap& ContLoc::GetSuccsAndActions(const std::string& key) const {
  const auto& succsAndActions = AbsOf(this).succsAndActions;
  ZORVA_ASSERT(succsAndActions.count(key) != 0);
  return succsAndActions.find(key)->second;
}

void ContLoc::AddSuccsAndActions(const std::string& key, const ImplSuccMap& sa) {
  const auto& keyToImpl = AbsOf(this).keyToImpl;
  auto i = keyToImpl.find(key);
  ZORVA_ASSERT(i != keyToImpl.end());
  const ImplState* s = i->second;
  // The subscript creates the entry even when sa is empty, which records that the state has been
  // computed and has no successors.
  ImplSuccMap& out = AbsOf(this).succsAndActions[key];
  for (const auto& [act, targets] : sa) {
    // Sets merge repeated targets, so adding the same transitions again changes nothing.
    out[act].insert(targets.begin(), targets.end());
    for (const ImplState* t : targets)
      AbsOf(t->GetContLoc()).predsAndActions[t->GetSpecInfoStr()][act].insert(s);
  }
}

void ContLoc::RemSuccsAndActions(const std::string& key, const ImplSuccMap& sa) {
  const auto& keyToImpl = AbsOf(this).keyToImpl;
  auto i = keyToImpl.find(key);
  ZORVA_ASSERT(i != keyToImpl.end());
  const ImplState* s = i->second;
  // Each edge is removed from both ends, mirroring AddSuccsAndActions. Here sa must not be the
  // stored entry of this same key, because erasing from it would break the loops that walk it.
  for (const auto& [act, targets] : sa)
    for (const ImplState* t : targets) {
      EraseEdge(AbsOf(this).succsAndActions, key, act, t);
      EraseEdge(AbsOf(t->GetContLoc()).predsAndActions, t->GetSpecInfoStr(), act, s);
    }
}

ImplSuccMap ContLoc::GetPredsAndActions(const std::string& key) const {
  // A state that nobody has reached yet is a normal case and gives an empty map instead of a
  // failed assertion. The result is a copy, so it can be walked while edges are being changed.
  auto i = AbsOf(this).predsAndActions.find(key);
  return i == AbsOf(this).predsAndActions.end() ? ImplSuccMap() : i->second;
}

void ContLoc::SaveSuccs() {
  // Each call overwrites the previous snapshot, so it has to run before the links are altered, and
  // ResetImplInfo relies on it having run.
  AbsOf(this).savedTSucc = tSucc;
  AbsOf(this).savedESucc = eSucc;
  AbsOf(this).savedCallSucc = callSucc;
}

void ContLoc::ResetImplInfo() {
  tSucc = AbsOf(this).savedTSucc;
  eSucc = AbsOf(this).savedESucc;
  callSucc = AbsOf(this).savedCallSucc;
  AbsOf(this).DeleteImplStates();
}

}  // namespace zorva
