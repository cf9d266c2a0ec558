#include "LocState.h"

#include "Util.h"

namespace zorva {

namespace locstate {

namespace {

LocAbsState* Find(unsigned long serial) {
  if (slots == nullptr || serial >= slots->size()) return nullptr;
  return (*slots)[serial];
}

void Drop(unsigned long serial) {
  LocAbsState* s = Find(serial);
  if (s == nullptr) return;
  (*slots)[serial] = nullptr;
  delete s;
}

// A copy holds no implementation states and the source must hold none;
// the predicates and the saved successors come along.
void Assign(unsigned long to, unsigned long from) {
  const LocAbsState* o = Find(from);
  // States are never shared: two owners would delete them twice.
  ZORVA_ASSERT(o == nullptr || o->implStates.empty());
  if (o == nullptr) {
    Drop(to);
    return;
  }
  LocAbsState& d = Of(to);
  d.DeleteImplStates();
  d.preds = o->preds;
  d.savedTSucc = o->savedTSucc;
  d.savedESucc = o->savedESucc;
  d.savedCallSucc = o->savedCallSucc;
}

}  // namespace

LocAbsState& Make(unsigned long serial) {
  if (slots == nullptr) {
    slots = new std::vector<LocAbsState*>();
    ContLoc::stateAssigned = Assign;
    ContLoc::stateDropped = Drop;
  }
  if (serial >= slots->size()) slots->resize(serial + 1, nullptr);
  LocAbsState*& s = (*slots)[serial];
  if (s == nullptr) s = new LocAbsState();
  return *s;
}

}  // namespace locstate

}  // namespace zorva
