/*
 * Gives an implementation state its key, its text and its link to a component, and orders the
 * transitions between states. The key is built on first use, and the location finds the state's
 * propositions through it. Printing also goes through the location, whose predicates turn the
 * valuation back into expressions.
 */
#include "ImplState.h"

#include <cstdio>

#include "ContLoc.h"
#include "Database.h"
#include "ExprManager.h"
#include "LocState.h"
#include "LtsTrans.h"
#include "Util.h"

namespace zorva {

ImplState::ImplState(int locId, const PVal& pval, short specState, short specInfo)
    : locId(locId), pval(pval), specState(specState), specInfo(specInfo) {}

const std::string& ImplState::GetSpecInfoStr() const {
  if (!specInfoStr.empty()) return specInfoStr;
  specInfoStr = pval.ToString();
  // specInfo is left out when there is no specification part, so states that differ only in it
  // share one key.
  if (specState == -1) {
    specInfoStr += ":null";
  } else {
    char buf[100];
    std::snprintf(buf, sizeof buf, ":%d:%d", specState, specInfo);
    specInfoStr += buf;
  }
  return specInfoStr;
}

int ImplState::GetCompIndex() const {
  ZORVA_ASSERT(locId >= 0 && !Database::components.empty());
  // With 2 components, location 5 belongs to component 1.
  return locId % static_cast<int>(Database::components.size());
}

void ImplState::GetPropositions(std::set<Expr>& out) const {
  GetContLoc()->GetPropositions(GetSpecInfoStr(), out);
}

std::string ImplState::ToString() const {
  const ContLoc* loc = GetContLoc();
  std::string res = loc->ToString() + ":";
  if (specState == -1) {
    res += "null";
  } else {
    ZORVA_ASSERT(specInfo >= 0 && static_cast<size_t>(specInfo) < Database::specLtsCache.size());
    res += Database::specLtsCache[specInfo].GetIdState(specState);
  }
  std::set<Expr> exprs;
  AbsOf(loc).preds.ValToExprs(AbsOf(loc).preds.DecodeVal(pval).vals, exprs);
  return res + ":" + ExprManager::ExprSetToString(exprs);
}

bool ImplTrans::operator<(const ImplTrans& o) const {
  ByImplSerial less;
  // Two one-way tests stand in for equality: when neither source is smaller, the action decides,
  // and then the target.
  if (less(from, o.from)) return true;
  if (less(o.from, from)) return false;
  if (act < o.act) return true;
  if (o.act < act) return false;
  return less(to, o.to);
}

std::string ImplTrans::ToString() const {
  return from->ToString() + " === " + act.ToString() + " ===> " + to->ToString();
}

}  // namespace zorva
