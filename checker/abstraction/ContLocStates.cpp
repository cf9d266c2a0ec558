// The implementation states a control location owns and the transitions
// recorded between them.
#include "ContLoc.h"
#include "ExprManager.h"
#include "Util.h"

namespace zorva {

namespace {
// Removes s from m[key][act]; drops the action when its set empties, never
// the key.
void EraseEdge(std::map<std::string, ImplSuccMap>& m, const std::string& key, const Action& act,
               const ImplState* s) {
  auto k = m.find(key);
  if (k == m.end()) return;
  auto a = k->second.find(act);
  if (a == k->second.end()) return;
  a->second.erase(s);
  if (a->second.empty()) k->second.erase(a);
}
}  // namespace

ImplState* ContLoc::GetImplState(const PVal& val, int specState, int specInfo) {
  ImplState probe(locId, val, static_cast<short>(specState), static_cast<short>(specInfo));
  std::string key = probe.GetSpecInfoStr();
  auto i = keyToImpl.find(key);
  if (i != keyToImpl.end()) return i->second;
  ImplState* s = new ImplState(locId, val, static_cast<short>(specState),
                               static_cast<short>(specInfo));
  implStates.insert(s);
  keyToImpl[key] = s;
  return s;
}

ImplStateSet ContLoc::GetImplStatesOfVal(const PVal& val) {
  return ImplStateSet{GetImplState(val, -1, -1)};
}

ImplStateSet ContLoc::GetImplStates(const Expr& pred) {
  ZORVA_ASSERT(!pred.IsNull());
  std::set<Expr> neg{ExprManager::NegateExpr(pred)};
  std::vector<PVal> vals;
  preds.GetConsistentVals(pred, vals);
  ImplStateSet res;
  for (const PVal& v : vals) {
    std::set<Expr> holds;
    preds.ValToExprs(preds.DecodeVal(v).vals, holds);
    if (!ExprManager::ProveImplies(holds, neg)) res.insert(GetImplState(v, -1, -1));
  }
  return res;
}

void ContLoc::SetPropositions(const ImplState* is, const std::set<Expr>& props) {
  ZORVA_ASSERT(propMap.count(is) == 0);
  propMap[is] = props;
}

void ContLoc::GetPropositions(const std::string& key, std::set<Expr>& out) const {
  auto i = keyToImpl.find(key);
  ZORVA_ASSERT(i != keyToImpl.end());
  auto j = propMap.find(i->second);
  ZORVA_ASSERT(j != propMap.end());
  out = j->second;
}

bool ContLoc::HasSuccsAndActions(const std::string& key) const {
  return succsAndActions.count(key) != 0;
}

const ImplSuccMap& ContLoc::GetSuccsAndActions(const std::string& key) const {
  ZORVA_ASSERT(succsAndActions.count(key) != 0);
  return succsAndActions.find(key)->second;
}

void ContLoc::AddSuccsAndActions(const std::string& key, const ImplSuccMap& sa) {
  auto i = keyToImpl.find(key);
  ZORVA_ASSERT(i != keyToImpl.end());
  const ImplState* s = i->second;
  ImplSuccMap& out = succsAndActions[key];
  for (const auto& [act, targets] : sa) {
    out[act].insert(targets.begin(), targets.end());
    for (const ImplState* t : targets)
      t->GetContLoc()->predsAndActions[t->GetSpecInfoStr()][act].insert(s);
  }
}

void ContLoc::RemSuccsAndActions(const std::string& key, const ImplSuccMap& sa) {
  auto i = keyToImpl.find(key);
  ZORVA_ASSERT(i != keyToImpl.end());
  const ImplState* s = i->second;
  for (const auto& [act, targets] : sa)
    for (const ImplState* t : targets) {
      EraseEdge(succsAndActions, key, act, t);
      EraseEdge(t->GetContLoc()->predsAndActions, t->GetSpecInfoStr(), act, s);
    }
}

ImplSuccMap ContLoc::GetPredsAndActions(const std::string& key) const {
  auto i = predsAndActions.find(key);
  return i == predsAndActions.end() ? ImplSuccMap() : i->second;
}

void ContLoc::ResetImplInfo() {
  tSucc = savedTSucc;
  eSucc = savedESucc;
  callSucc = savedCallSucc;
  DeleteImplStates();
}

}  // namespace zorva
