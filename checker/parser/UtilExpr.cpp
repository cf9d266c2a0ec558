/*
 * Tests for a procedure call; a call through a dereference, as in (*p)(x), also yields the callKey
 * of the expression under the star, otherwise -1.
 */
#include "Expr.h"
#include "NodeAssert.h"
#include "Util.h"

namespace zorva {

std::pair<bool, int> Util::IsProcCall(const BasicExpr* e) {
  ZASSERT(e != nullptr);
  std::pair<bool, int> res(false, -1);
  const ParExpr* call = dynamic_cast<const ParExpr*>(e);
  if (call == nullptr) return res;
  res.first = true;
  ZASSERT(call->proc != nullptr);
  if (const UnaryExpr* u = dynamic_cast<const UnaryExpr*>(call->proc)) {
    ZASSERT(u->op == '*');
    res.second = u->expr->callKey;
  }
  return res;
}

} // namespace zorva
