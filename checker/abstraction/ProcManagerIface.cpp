// The component interface on level-1 and level-2 states.
#include "ProcManager.h"

#include "Util.h"

namespace zorva {

void ProcManager::GetL1AbsInit(L1StSet&) const {
  ZORVA_ASSERT(!"GetL1AbsInit not built");
}

void ProcManager::GetL2AbsInit(std::set<L2AbsState>&) const {
  ZORVA_ASSERT(!"GetL2AbsInit not built");
}

void ProcManager::GetPrevL2AbsInit(std::set<L2AbsState>&) const {
  ZORVA_ASSERT(!"GetPrevL2AbsInit not built");
}

int ProcManager::GetL1AbsStateNum() const {
  ZORVA_ASSERT(!"GetL1AbsStateNum not built");
  return 0;
}

int ProcManager::GetL2AbsStateNum() const {
  ZORVA_ASSERT(!"GetL2AbsStateNum not built");
  return 0;
}

void ProcManager::GetL2AbsSuccsOnAction(const L2AbsState&, const Action&, std::set<L2AbsState>&) const {
  ZORVA_ASSERT(!"GetL2AbsSuccsOnAction not built");
}

bool ProcManager::IsL2AbsSuccOnAction(const L2AbsState&, const Action&, const L2AbsState&) const {
  ZORVA_ASSERT(!"IsL2AbsSuccOnAction not built");
  return false;
}

void ProcManager::GetL2AbsPredsOnAction(const L2AbsState&, const Action&, std::set<L2AbsState>&) const {
  ZORVA_ASSERT(!"GetL2AbsPredsOnAction not built");
}

bool ProcManager::IsInAlphabet(const Action&) const {
  ZORVA_ASSERT(!"IsInAlphabet not built");
  return false;
}

void ProcManager::GetAlphabet(std::set<Action>&) const {
  ZORVA_ASSERT(!"GetAlphabet not built");
}

void ProcManager::GetL2AbsSuccActs(const L2AbsState&, std::set<Action>&) const {
  ZORVA_ASSERT(!"GetL2AbsSuccActs not built");
}

void ProcManager::GetL2AbsPredActs(const L2AbsState&, std::set<Action>&) const {
  ZORVA_ASSERT(!"GetL2AbsPredActs not built");
}

int ProcManager::GetPrevL2AbsStateNum() const {
  ZORVA_ASSERT(!"GetPrevL2AbsStateNum not built");
  return 0;
}

void ProcManager::GetL2AbsSuccsChanged(std::set<L2AbsState>&) const {
  ZORVA_ASSERT(!"GetL2AbsSuccsChanged not built");
}

void ProcManager::GetPrevL2AbsSuccsOnAction(const L2AbsState&, const Action&, std::set<L2AbsState>&) const {
  ZORVA_ASSERT(!"GetPrevL2AbsSuccsOnAction not built");
}

void ProcManager::GetL2AbsProps(const L2AbsState&, std::set<Expr>&) const {
  ZORVA_ASSERT(!"GetL2AbsProps not built");
}

bool ProcManager::L2AbsSetsLocsDiffer(const std::set<L2AbsState>&, const std::set<L2AbsState>&) const {
  ZORVA_ASSERT(!"L2AbsSetsLocsDiffer not built");
  return false;
}

void ProcManager::SetToAllL1AbsStates(L1StSet&) const {
  ZORVA_ASSERT(!"SetToAllL1AbsStates not built");
}

void ProcManager::IntersectL1StSet(L1StSet&, const L1StSet&) const {
  ZORVA_ASSERT(!"IntersectL1StSet not built");
}

L1StSet ProcManager::GetL1AbsPredsOnAction(const L1StSet&, const Action&) const {
  ZORVA_ASSERT(!"GetL1AbsPredsOnAction not built");
  return L1StSet();
}

void ProcManager::GetL1AbsStateSuccsOnAction(const L1AbsState&, const Action&, L1StSet&) const {
  ZORVA_ASSERT(!"GetL1AbsStateSuccsOnAction not built");
}

L1StSet ProcManager::ComputeL1AbsSuccsOnAction(const L1StSet&, const Action&) const {
  ZORVA_ASSERT(!"ComputeL1AbsSuccsOnAction not built");
  return L1StSet();
}

L1StSet ProcManager::RestrictToL2AbsState(const L1StSet&, const L2AbsState&) const {
  ZORVA_ASSERT(!"RestrictToL2AbsState not built");
  return L1StSet();
}

void ProcManager::GetL2AbsRepresentatives(std::map<L2AbsState, L1AbsState*>&) const {
  ZORVA_ASSERT(!"GetL2AbsRepresentatives not built");
}

L1AbsState* ProcManager::PickL1AbsState(const L1StSet&) const {
  ZORVA_ASSERT(!"PickL1AbsState not built");
  return nullptr;
}

bool ProcManager::L1StSetContains(const L1StSet&, const L1AbsState&) const {
  ZORVA_ASSERT(!"L1StSetContains not built");
  return false;
}

void ProcManager::GetAllL1AbsStates(L1StatePtrSet&) const {
  ZORVA_ASSERT(!"GetAllL1AbsStates not built");
}

void ProcManager::GetL2AbsState(const L1AbsState&, L2AbsState&) const {
  ZORVA_ASSERT(!"GetL2AbsState not built");
}

void ProcManager::MakeL1StSet(const L1StatePtrSet&, L1StSet&) const {
  ZORVA_ASSERT(!"MakeL1StSet not built");
}

void ProcManager::ClearL2AbsSplits() {
  ZORVA_ASSERT(!"ClearL2AbsSplits not built");
}

bool ProcManager::AddL2AbsSplit(const L2AbsState&, const L1StSet&) {
  ZORVA_ASSERT(!"AddL2AbsSplit not built");
  return false;
}

void ProcManager::L1AbsStateToShortString(const L1AbsState&, std::string&) const {
  ZORVA_ASSERT(!"L1AbsStateToShortString not built");
}

void ProcManager::L1StSetToString(const L1StSet&, std::string&) const {
  ZORVA_ASSERT(!"L1StSetToString not built");
}

void ProcManager::L1AbsStateToString(const L1AbsState&, const L1AbsState*, bool, std::string&) const {
  ZORVA_ASSERT(!"L1AbsStateToString not built");
}

void ProcManager::ComputeCEDagStates(const L1StateVec&, const std::vector<Action>&, const std::vector<std::set<L2AbsState>>&, const std::vector<int>&, const std::set<Action>&, CEPathSet&) const {
  ZORVA_ASSERT(!"ComputeCEDagStates not built");
}

bool ProcManager::IsSharedVar(const Expr&) const {
  ZORVA_ASSERT(!"IsSharedVar not built");
  return false;
}

void ProcManager::GetL2AbsRefusal(const L2AbsState&, std::set<Action>&) const {
  ZORVA_ASSERT(!"GetL2AbsRefusal not built");
}

bool ProcManager::L1AbsStateRefuses(const L1AbsState&, const std::set<Action>&) const {
  ZORVA_ASSERT(!"L1AbsStateRefuses not built");
  return false;
}

void ProcManager::OutputFsp() const {
  ZORVA_ASSERT(!"OutputFsp not built");
}

}  // namespace zorva
