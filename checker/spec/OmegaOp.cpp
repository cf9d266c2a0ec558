// Omega operator handles.
#include "OmegaOp.h"

#include "Util.h"

namespace zorva {

namespace {

void AddMarkers(const OmegaExpr* e, std::set<int>& out) {
  if (e == nullptr) return;
  // The set merges repeats, so an operator that uses marker 1 twice still takes one argument for
  // it.
  out.insert(e->markers.begin(), e->markers.end());
  AddMarkers(e->lhs, out);
  AddMarkers(e->rhs, out);
}

}  // namespace

OmegaOp::OmegaOp(const OmegaExpr* e) : omega(e ? new OmegaExpr(*e) : nullptr) {}

OmegaOp::OmegaOp(const OmegaOp& o) : omega(o.omega ? new OmegaExpr(*o.omega) : nullptr) {}

OmegaOp& OmegaOp::operator=(const OmegaOp& o) {
  if (this == &o) return *this;
  // The copy is made before the old tree is deleted, so an allocation that throws leaves this
  // operator as it was.
  OmegaExpr* copy = o.omega ? new OmegaExpr(*o.omega) : nullptr;
  delete omega;
  omega = copy;
  return *this;
}

OmegaOp::~OmegaOp() { delete omega; }

void OmegaOp::ComputeMarkers(std::set<int>& out) const {
  ZORVA_ASSERT(omega != nullptr);
  AddMarkers(omega, out);
}

}  // namespace zorva
