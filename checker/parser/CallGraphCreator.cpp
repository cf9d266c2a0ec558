#include "CallGraphCreator.h"

// The call-site lookup belongs to the program model; the creator is built
// once that model is part of the tree.
#if __has_include("ProcInfo.h")

#include "ExprManager.h"
#include "ProcInfo.h"
#include "Util.h"

namespace zorva {

void CallGraphCreator::inParExpr(const ParExpr& n) {
  int key = Util::IsProcCall(&n).second;
  auto info = procInfo->GetCallSiteInfo(Expr(n.proc), key);
  callees.insert(info.first.begin(), info.first.end());
}

} // namespace zorva

#endif
