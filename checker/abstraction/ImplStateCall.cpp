// The successor rule of call locations: exit, assertions and abstracted
// calls through their specification processes.
#include "ImplState.h"

#include "Util.h"

namespace zorva {

void ImplState::GetSuccsAndActionsCall(const std::set<Action>&, const std::set<Action>&,
                                       ImplSuccMap&) const {
  ZORVA_ASSERT(!"call successors not built");
}

}  // namespace zorva
