/*
 * Looks up the call-site information of each walked call expression and adds its two name sets to
 * callees and abstracted.
 */
#include "CallGraphCreator.h"

#include "ExprManager.h"
#include "ProcInfo.h"
#include "Util.h"

namespace zorva {

void CallGraphCreator::inParExpr(const ParExpr& n) {
  int key = Util::IsProcCall(&n).second;
  auto info = procInfo->GetCallSiteInfo(Expr(n.proc), key);
  callees.insert(info.first.begin(), info.first.end());
  abstracted.insert(info.second.begin(), info.second.end());
}

} // namespace zorva
