// Drawings of a component's predicates and abstraction, and its model text.
#include "ProcManager.h"

#include "Util.h"

namespace zorva {

void ProcManager::DrawInferredPreds() const {
  ZORVA_ASSERT(!"DrawInferredPreds not built");
}

void ProcManager::DrawPredAbsLts() const {
  ZORVA_ASSERT(!"DrawPredAbsLts not built");
}

void ProcManager::OutputModel() const {
  ZORVA_ASSERT(!"OutputModel not built");
}

}  // namespace zorva
