/*
 * Declares a tree visitor whose mode, checked at construction, decides which nodes its callbacks
 * add to one result set.
 */
#ifndef ZORVA_TOKENCOLLECTOR_H
#define ZORVA_TOKENCOLLECTOR_H

#include <set>

#include "DFSAdapter.h"
#include "Expr.h"

namespace zorva {

// Collects the lvalues, identifiers or dereferenced pointers of a tree.
class TokenCollector : public DFSAdapter {
public:
  static constexpr int ALL_LVS = 3000;
  static constexpr int ALL_IDS = 3010;
  static constexpr int DEREF_LVS = 3020;
  static constexpr int ID_LVS = 3030;

  int mode;
  // Grows with each traversal and is not cleared by the collector, so use a new one per tree.
  std::set<Expr> tokens;

  explicit TokenCollector(int m);
  ~TokenCollector() override {}

  void outIdExpr(const IdExpr& n) override;
  void outBrackExpr(const BrackExpr& n) override;
  void outDotExpr(const DotExpr& n) override;
  void outArrowExpr(const ArrowExpr& n) override;
  void outUnaryExpr(const UnaryExpr& n) override;
};

} // namespace zorva

#endif
