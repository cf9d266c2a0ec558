// The successor rules of return, final, assignment and branch locations.
#include "ImplState.h"

#include "Util.h"

namespace zorva {

void ImplState::GetSuccsAndActionsReturn(const std::set<Action>&, const std::set<Action>&,
                                         ImplSuccMap&) const {
  ZORVA_ASSERT(!"return successors not built");
}

void ImplState::GetSuccsAndActionsFinal(const std::set<Action>&, const std::set<Action>&,
                                        ImplSuccMap&) const {
  ZORVA_ASSERT(!"final successors not built");
}

void ImplState::GetSuccsAndActionsAssign(const std::set<Action>&, const std::set<Action>&,
                                         ImplSuccMap&) const {
  ZORVA_ASSERT(!"assignment successors not built");
}

void ImplState::GetSuccsAndActionsBranch(const std::set<Action>&, const std::set<Action>&,
                                         ImplSuccMap&) const {
  ZORVA_ASSERT(!"branch successors not built");
}

}  // namespace zorva
