// The --ltlToBuchi report.
#include "LtlChecker.h"

#include "Buchi.h"
#include "LtlFormula.h"
#include "Util.h"

namespace zorva {

void LtlChecker::DisplayLtlStats() {
  double total = 0;
  int count = 0;
  for (const auto& [name, node] : LtlManager::formulaTable) {
    // The result lands in static members of Buchi, so the counts must be read before the next
    // formula is translated.
    Buchi::Initialise(LtlFormula(node));
    // A formula with 4 states and 2 acceptance sets adds 8.
    total += static_cast<double>(Buchi::stateNum) * static_cast<double>(Buchi::acceptSets.size());
    ++count;
  }
  Util::Message(2, "number of LTL formulae: %d\n", count);
  Util::Message(2, "states : total : %lf average : %lf\n", total, count == 0 ? 0.0 : total / count);
}

}  // namespace zorva
