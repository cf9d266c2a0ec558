/*
 * Tells whether an expression is a call and, when the callee is a dereferenced pointer, returns
 * that pointer's callKey; otherwise the key stays -1.
 */
#include "Expr.h"
#include "Util.h"

namespace zorva {

std::pair<bool, int> Util::IsProcCall(const BasicExpr* e) {
  ZORVA_ASSERT(e != nullptr);
  std::pair<bool, int> res(false, -1);
  const ParExpr* call = TryAs<ParExpr>(e);
  if (call == nullptr) return res;
  res.first = true;
  ZORVA_ASSERT(call->proc != nullptr);
  if (const UnaryExpr* u = TryAs<UnaryExpr>(call->proc)) {
    ZORVA_ASSERT(u->op == '*');
    res.second = u->expr->callKey;
  }
  return res;
}

} // namespace zorva
