// Silent-transition elimination, the local abstract states and their
// transitions, and the propositions of implementation states.
#include "ProcManager.h"

#include "Util.h"

namespace zorva {

bool ProcManager::IsSilentAct(const Action&) const {
  ZORVA_ASSERT(!"IsSilentAct not built");
  return false;
}

bool ProcManager::IsSilentTrans(const ImplTrans&, const ImplTransMap&) const {
  ZORVA_ASSERT(!"IsSilentTrans not built");
  return false;
}

bool ProcManager::IsSilentLoop(const ImplTrans&, const ImplTransMap&) const {
  ZORVA_ASSERT(!"IsSilentLoop not built");
  return false;
}

void ProcManager::ShortcutTrans(const ImplTrans&, const ImplTrans&, ImplTransMap&, std::set<ImplTrans>&) {
  ZORVA_ASSERT(!"ShortcutTrans not built");
}

void ProcManager::RemoveTrans(const ImplTrans&, ImplTransMap&, std::set<ImplTrans>&) {
  ZORVA_ASSERT(!"RemoveTrans not built");
}

void ProcManager::EliminateSilentTrans() {
  ZORVA_ASSERT(!"EliminateSilentTrans not built");
}

void ProcManager::ComputeL2AbsStates() {
  ZORVA_ASSERT(!"ComputeL2AbsStates not built");
}

void ProcManager::ComputeL2AbsInits() {
  ZORVA_ASSERT(!"ComputeL2AbsInits not built");
}

void ProcManager::ComputeActionGuidedTrans() {
  ZORVA_ASSERT(!"ComputeActionGuidedTrans not built");
}

void ProcManager::ComputeImplStateProps(const ContLoc*, const PVal&, std::set<Expr>&) const {
  ZORVA_ASSERT(!"ComputeImplStateProps not built");
}

}  // namespace zorva
