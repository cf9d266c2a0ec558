// An omega operator: the owning handle of its expression.
#ifndef ZORVA_OMEGAOP_H
#define ZORVA_OMEGAOP_H

#include <set>

#include "OmegaExpr.h"

namespace zorva {

class OmegaOp {
 public:
  OmegaExpr* omega;

  OmegaOp() : omega(nullptr) {}
  // Keeps a copy of e (null stays null).
  explicit OmegaOp(const OmegaExpr* e);
  OmegaOp(const OmegaOp& o);
  OmegaOp& operator=(const OmegaOp& o);
  ~OmegaOp();

  // Adds the markers of every node, the regular leaves included.
  void ComputeMarkers(std::set<int>& out) const;
};

}  // namespace zorva

#endif
